; The BIOS and DOS services called from C++: each loads the registers from a Registers record,
; calls its interrupt's handler as INT does (flags pushed, interrupts off, a far call through the
; vector) and stores the registers and flags back. Some BIOSes do not keep BP, SI or DI across
; INT 10h, so everything clang relies on is saved here. clang's code calls with a 32-bit CALL
; and, for these (regparm(0)), passes the argument on the stack; they return with a 32-bit RET.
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

section .text.services progbits alloc exec
global CallVideo
global CallKeyboard
global CallDos

; Each service pushes its interrupt's handler address, taken from the vector table, and joins
; the one body, which raises it as INT would (PUSHF, then a far call).
CallVideo:
        push    word 0x10 * 4
        jmp     short Service
CallKeyboard:
        push    word 0x16 * 4
        jmp     short Service
CallDos:
        push    word 0x21 * 4
Service:
        push    ebp
        push    ebx
        push    esi
        push    edi
        push    es
        push    ds
        ; The stack: ds, es (2 bytes each), edi, esi, ebx, ebp (4 each), the vector's place (2),
        ; the 32-bit return address, then the argument.
        mov     bx, sp
        mov     bx, [ss:bx + 20]
        xor     ax, ax
        mov     es, ax
        mov     eax, [es:bx]
        mov     [cs:vector], eax
        mov     ebp, [esp + 26]
        mov     es, [bp + R_ES]
        mov     ax, [bp + R_AX]
        mov     bx, [bp + R_BX]
        mov     cx, [bp + R_CX]
        mov     dx, [bp + R_DX]
        mov     si, [bp + R_SI]
        mov     di, [bp + R_DI]
        push    bp
        pushf
        cli
        call    far [cs:vector]
        pop     bp
        pop     ds
        push    ds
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
        pop     ds
        pop     es
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        add     sp, 2
        o32 ret

section .data.services progbits alloc noexec write
vector: dd 0

; Halts until the next interrupt (the timer's tick or a key), with interrupts on.
section .text.HaltUntilInterrupt progbits alloc exec
global HaltUntilInterrupt
HaltUntilInterrupt:
        sti
        hlt
        o32 ret
