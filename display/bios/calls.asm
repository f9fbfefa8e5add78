; The BIOS and DOS services called from C++: each loads the registers from a Registers record,
; raises its interrupt and stores the registers and flags back. Some BIOSes do not keep BP, SI
; or DI across INT 10h, so everything clang relies on is saved here. clang's code calls with a
; 32-bit CALL and reads its argument at ESP+4; these return with a 32-bit RET to match.
bits 16
cpu 386

; struct Registers { u16 ax, bx, cx, dx, si, di, es, flags; }
%define R_AX 0
%define R_BX 2
%define R_CX 4
%define R_DX 6
%define R_SI 8
%define R_DI 10
%define R_ES 12
%define R_FLAGS 14

%macro SERVICE 2
section .text.%1 progbits alloc exec
global %1
%1:
        push    ebp
        push    ebx
        push    esi
        push    edi
        push    es
        mov     ebp, [esp + 22]
        mov     es, [bp + R_ES]
        mov     ax, [bp + R_AX]
        mov     bx, [bp + R_BX]
        mov     cx, [bp + R_CX]
        mov     dx, [bp + R_DX]
        mov     si, [bp + R_SI]
        mov     di, [bp + R_DI]
        push    bp
        int     %2
        pop     bp
        cld
        mov     [bp + R_AX], ax
        mov     [bp + R_BX], bx
        mov     [bp + R_CX], cx
        mov     [bp + R_DX], dx
        mov     [bp + R_SI], si
        mov     [bp + R_DI], di
        mov     [bp + R_ES], es
        pushf
        pop     word [bp + R_FLAGS]
        pop     es
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        o32 ret
%endmacro

SERVICE CallVideo, 0x10
SERVICE CallKeyboard, 0x16
SERVICE CallDos, 0x21

; Halts until the next interrupt (the timer's tick or a key), with interrupts on.
section .text.HaltUntilInterrupt progbits alloc exec
global HaltUntilInterrupt
HaltUntilInterrupt:
        sti
        hlt
        o32 ret
