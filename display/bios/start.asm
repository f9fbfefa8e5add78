; The start of TELSKAR.COM: DOS jumps here at 0100h with CS = DS = ES = SS and the stack at the
; top of the 64 KiB segment. The C++ code clang builds for 16 bits uses 386 instructions and
; 32-bit addressing, so an 8086 or a 286 is told so and sent back; on a 386 the stack's and the
; frame's high words, which DOS leaves undefined, are cleared before the first C++ call (a
; 32-bit address with garbage above bit 15 faults in real mode).
bits 16
cpu 8086

STACK_MARK equ 0x5A
STACK_KEPT equ 64

section .start progbits alloc exec
global _start
extern DosMain
extern __bss_start
extern __bss_end

_start:
        ; An 8086 keeps FLAGS bits 12-15 set; a 286 in real mode keeps them clear.
        pushf
        pop     ax
        mov     cx, ax
        and     ax, 0x0FFF
        push    ax
        popf
        pushf
        pop     ax
        and     ax, 0xF000
        cmp     ax, 0xF000
        je      .not_386
        mov     ax, cx
        or      ax, 0xF000
        push    ax
        popf
        pushf
        pop     ax
        test    ax, 0xF000
        jz      .not_386
        push    cx
        popf

cpu 386
        ; The zeroed data the image does not carry.
        cld
        mov     di, __bss_start
        mov     cx, __bss_end
        sub     cx, di
        xor     al, al
        rep     stosb
%ifdef MARK_STACK
        ; The free stack below us is marked, so that how deep the run went can be read after it
        ; (the DOS tests do, from the memory TELSKAR.COM leaves).
        mov     cx, sp
        sub     cx, STACK_KEPT
        sub     cx, di
        jbe     .marked
        mov     al, STACK_MARK
        rep     stosb
.marked:
%endif
        movzx   esp, sp
        xor     ebp, ebp
        ; A 32-bit call: clang's functions return with a 32-bit RET. (nasm's `o32 call` keeps a
        ; 16-bit displacement.)
        call    dword DosMain
        ; DosMain ends the run itself; should it return, the run still ends with its code.
        mov     ah, 0x4C
        int     0x21

cpu 8086
.not_386:
        mov     dx, not_386_text
        mov     ah, 0x09
        int     0x21
        mov     ax, 0x4C01
        int     0x21

not_386_text:
        db      "TELSKAR needs an 80386 or later processor.", 13, 10, "$"
