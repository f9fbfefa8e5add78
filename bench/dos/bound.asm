; BOUND.COM, the least a PC can do for the alignment pattern: at a key, mode 6, then the finished
; 16,000-byte picture (PATTERN.BIN, made at build time) copied into the colour adapter's memory.
; The PIT's channel 0 is latched when the key is read and after the last byte, as the bench
; build of TELSKAR does (pit_marks.cpp); the time in the timer's counts (1,193,182 a second)
; goes to BOUND.TXT. A second key ends it, in the text mode.
bits 16
cpu 386
org 0x100

        ; Channel 0 as a rate generator (mode 2) at the BIOS's own rate: its count then falls by
        ; one a count, so a latched count tells the place within a tick.
        mov     al, 0x34
        out     0x43, al
        xor     al, al
        out     0x40, al
        out     0x40, al
        xor     ah, ah
        int     0x16
        call    now
        mov     [start], eax
        mov     ax, 0x0006
        int     0x10
        push    es
        mov     ax, 0xB800
        mov     es, ax
        cld
        mov     si, picture
        xor     di, di
        mov     cx, 4000
        rep     movsw
        mov     di, 0x2000
        mov     cx, 4000
        rep     movsw
        pop     es
        call    now
        sub     eax, [start]
        call    report
        xor     ah, ah
        int     0x16
        mov     ax, 0x0003
        int     0x10
        mov     al, 0x36            ; channel 0 back in mode 3, as the BIOS set it
        out     0x43, al
        xor     al, al
        out     0x40, al
        out     0x40, al
        mov     ax, 0x4C00
        int     0x21

; EAX: the timer's counts since the day's tick count began (ticks x 65,536 + the counts of the
; current tick), read with interrupts off; a tick that came but is not yet counted (IRQ 0
; pending in the PIC) is added.
now:
        cli
        xor     al, al
        out     0x43, al            ; latch channel 0
        in      al, 0x40
        mov     bl, al
        in      al, 0x40
        mov     bh, al
        push    es
        mov     ax, 0x40
        mov     es, ax
        mov     edx, [es:0x6C]
        pop     es
        mov     al, 0x0A            ; read the PIC's IRR
        out     0x20, al
        in      al, 0x20
        sti
        neg     bx                  ; counts into the tick: 65,536 - count (0 stands for 65,536)
        test    al, 1
        jz      .counted
        cmp     bx, 0x8000
        jae     .counted
        inc     edx
.counted:
        shl     edx, 16
        movzx   eax, bx
        add     eax, edx
        ret

; Writes EAX in decimal and CR LF to BOUND.TXT.
report:
        mov     di, digits_end
        mov     ecx, 10
.digit:
        xor     edx, edx
        div     ecx
        add     dl, '0'
        dec     di
        mov     [di], dl
        test    eax, eax
        jnz     .digit
        mov     [first], di
        mov     ah, 0x3C
        xor     cx, cx
        mov     dx, name
        int     0x21
        jc      .done
        mov     bx, ax
        mov     ah, 0x40
        mov     dx, [first]
        mov     cx, digits_end + 2
        sub     cx, dx
        int     0x21
        mov     ah, 0x3E
        int     0x21
.done:
        ret

name:   db      "BOUND.TXT", 0
start:  dd      0
first:  dw      0
digits: times 12 db 0
digits_end:
        db      13, 10
picture:
        incbin  PICTURE
