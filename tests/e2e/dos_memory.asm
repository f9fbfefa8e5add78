; MEMORY.COM, for the DOS end-to-end tests: stays resident and, on the timer's tick, writes the
; screen as the card's memory holds it into a file whenever the test asks, so that a text screen
; is compared with its golden screen cell by cell, not through the card's font.
;
; The test asks by writing a new three-digit number into REQ.TXT (which exists before DOSBox
; starts: DOSBox does not see files made on the host under a running drive); at the next tick
; whose number differs from the last one served, DUMP.BIN gets the BIOS data area (0040:0000,
; 256 bytes), the monochrome buffer (B000:0000, 4,000 bytes) and the colour buffer (B800:0000,
; 16,384 bytes: the text page or the whole graphics screen), and then DONE.TXT the number.
;
;   nasm -f bin -o MEMORY.COM dos_memory.asm
bits 16
cpu 8086
org 0x100

        jmp     install

old_tick:       dd 0
busy:           db 0
served:         db "000"
asked:          db "000"
saved_ss:       dw 0
saved_sp:       dw 0
request_name:   db "REQ.TXT", 0
dump_name:      db "DUMP.BIN", 0
done_name:      db "DONE.TXT", 0

tick:
        cmp     byte [cs:busy], 0
        jne     .chain
        mov     byte [cs:busy], 1
        ; DOS is called from here: on a stack of our own, the interrupted one left as it was.
        mov     [cs:saved_ss], ss
        mov     [cs:saved_sp], sp
        push    cs
        pop     ss
        mov     sp, stack_top
        push    ax
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    ds
        push    es
        push    cs
        pop     ds
        call    serve
        pop     es
        pop     ds
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        mov     ss, [cs:saved_ss]
        mov     sp, [cs:saved_sp]
        mov     byte [cs:busy], 0
.chain:
        jmp     far [cs:old_tick]

; DS = CS. Reads REQ.TXT; on a new number, writes DUMP.BIN, then DONE.TXT.
serve:
        mov     ax, 0x3D00
        mov     dx, request_name
        int     0x21
        jc      .out
        mov     bx, ax
        mov     ah, 0x3F
        mov     cx, 3
        mov     dx, asked
        int     0x21
        mov     ah, 0x3E
        int     0x21
        mov     si, asked
        mov     di, served
        mov     cx, 3
.compare:
        mov     al, [si]
        cmp     al, [di]
        jne     .new
        inc     si
        inc     di
        loop    .compare
.out:
        ret
.new:
        mov     ah, 0x3C
        xor     cx, cx
        mov     dx, dump_name
        int     0x21
        jc      .out
        mov     bx, ax
        mov     ax, 0x0040
        mov     cx, 256
        call    write_from
        mov     ax, 0xB000
        mov     cx, 4000
        call    write_from
        mov     ax, 0xB800
        mov     cx, 16384
        call    write_from
        mov     ah, 0x3E
        int     0x21
        mov     ah, 0x3C
        xor     cx, cx
        mov     dx, done_name
        int     0x21
        jc      .out
        mov     bx, ax
        mov     ah, 0x40
        mov     cx, 3
        mov     dx, asked
        int     0x21
        mov     ah, 0x3E
        int     0x21
        mov     ax, [asked]
        mov     [served], ax
        mov     al, [asked + 2]
        mov     [served + 2], al
        ret

; Writes CX bytes from AX:0000 to the handle in BX; DS comes back as CS.
write_from:
        push    ds
        mov     ds, ax
        xor     dx, dx
        mov     ah, 0x40
        int     0x21
        pop     ds
        ret

        align   2
stack:  times 256 db 0
stack_top:

resident_end:

install:
        mov     ax, 0x351C
        int     0x21
        mov     [old_tick], bx
        mov     [old_tick + 2], es
        mov     ax, 0x251C
        mov     dx, tick
        int     0x21
        ; Keep the PSP and everything up to the end of the stack, in paragraphs.
        mov     dx, (resident_end - $$ + 0x100 + 15) / 16
        mov     ax, 0x3100
        int     0x21
