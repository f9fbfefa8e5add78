; SERVICES.COM, booted from the image as TELSKAR.COM by boot_e2e.py: checks what the resident
; part gives a program (the registers and the PSP at start, INT 21h's services) and prints one
; line naming each check with "ok" or "NO", through INT 21h 09h and 40h themselves; then ends
; with a RET, through the zero word on the stack and the PSP's INT 20h, as a .COM may.
;
; The test pads the file to the largest a loader takes (FE00h bytes, so that it reaches across
; the 64 KiB boundary at 0:10000) with words that make the sum of all its words 0: the sum
; tells whether every sector came in, in its place.
bits 16
cpu 8086
org 0x100

LOADED_BYTES equ 0xFE00

        mov     si, 0x100
        mov     cx, LOADED_BYTES / 2
        xor     dx, dx
.sum:
        lodsw
        add     dx, ax
        loop    .sum
        mov     [load_sum], dx
        mov     [start_sp], sp
        mov     [start_ss], ss
        ; CS = DS = ES = SS, above 0:7E00 (this sector's end and the resident part's).
        mov     ax, cs
        mov     bx, ds
        cmp     ax, bx
        jne     .segments_bad
        mov     bx, es
        cmp     ax, bx
        jne     .segments_bad
        mov     bx, ss
        cmp     ax, bx
        jne     .segments_bad
        cmp     ax, 0x07E0
        jb      .segments_bad
        mov     byte [segments_result], 'o'
.segments_bad:
        ; SP = FFFEh over a zero word.
        cmp     word [start_sp], 0xFFFE
        jne     .stack_bad
        cmp     word [0xFFFE], 0
        jne     .stack_bad
        mov     byte [stack_result], 'o'
.stack_bad:
        ; The PSP: INT 20h at 0, the memory's top at 2 (INT 12h's, and the whole segment below
        ; it), an empty command tail.
        cmp     word [0x00], 0x20CD
        jne     .psp_bad
        int     0x12
        mov     cl, 6
        shl     ax, cl
        cmp     [0x02], ax
        jne     .psp_bad
        mov     bx, cs
        add     bx, 0x1000
        cmp     bx, ax
        ja      .psp_bad
        cmp     byte [0x80], 0
        jne     .psp_bad
        cmp     byte [0x81], 0x0D
        jne     .psp_bad
        mov     byte [psp_result], 'o'
.psp_bad:
        ; 35h and 25h: INT 60h's vector read, set to ours, read back, given back.
        mov     ax, 0x3560
        int     0x21
        mov     [old_offset], bx
        mov     [old_segment], es
        mov     dx, marker
        mov     ax, 0x2560
        int     0x21
        mov     ax, 0x3560
        int     0x21
        cmp     bx, marker
        jne     .vectors_bad
        mov     ax, es
        mov     bx, cs
        cmp     ax, bx
        jne     .vectors_bad
        xor     ax, ax
        mov     es, ax
        cmp     word [es:0x60 * 4], marker
        jne     .vectors_bad
        push    ds
        mov     dx, [old_offset]
        mov     ds, [old_segment]
        mov     ax, 0x2560
        int     0x21
        pop     ds
        mov     byte [vectors_result], 'o'
.vectors_bad:
        push    cs
        pop     es
        ; An unknown function (30h: DOS's version) fails: CF set, AX = 1.
        mov     ax, 0x3000
        clc
        int     0x21
        jnc     .unknown_bad
        cmp     ax, 1
        jne     .unknown_bad
        mov     byte [unknown_result], 'o'
.unknown_bad:
        ; 40h to a handle that is not open fails: CF set, AX = 6.
        mov     ah, 0x40
        mov     bx, 5
        mov     cx, 1
        mov     dx, marker
        int     0x21
        jnc     .handle_bad
        cmp     ax, 6
        jne     .handle_bad
        mov     byte [handle_result], 'o'
.handle_bad:
        ; The whole file loaded: its words summed to 0 (before anything here was written).
        cmp     word [load_sum], 0
        jne     .load_bad
        mov     byte [load_result], 'o'
.load_bad:
        ; The mode the BIOS booted in, left as it is.
        mov     ah, 0x0F
        int     0x10
        and     al, 0x7F
        cmp     al, 3
        je      .mode_good
        cmp     al, 7
        jne     .mode_bad
.mode_good:
        mov     byte [mode_result], 'o'
.mode_bad:
        ; The report: its first part through 40h (AX: the bytes written), the rest through 09h.
        mov     ah, 0x40
        mov     bx, 1
        mov     cx, report_head_end - report_head
        mov     dx, report_head
        int     0x21
        jc      .write_bad
        cmp     ax, report_head_end - report_head
        jne     .write_bad
        mov     byte [write_result], 'o'
.write_bad:
        mov     si, results
.result:
        lodsw                           ; the result's place, then its first letter
        or      ax, ax
        jz      .reported
        mov     di, ax
        cmp     byte [di], 'o'
        jne     .result
        mov     word [di], 'ok'
        jmp     .result
.reported:
        mov     ah, 0x09
        mov     dx, report
        int     0x21
        ret

marker: iret

report_head:      db 13, 10, "boot:"
report_head_end:
report:           db " seg="
segments_result:  db "NO stack="
stack_result:     db "NO psp="
psp_result:       db "NO vec="
vectors_result:   db "NO other="
unknown_result:   db "NO handle="
handle_result:    db "NO mode="
mode_result:      db "NO load="
load_result:      db "NO write="
write_result:     db "NO", 13, 10, "$"
results:          dw segments_result, stack_result, psp_result, vectors_result, unknown_result
                  dw handle_result, mode_result, load_result, write_result, 0
load_sum:         dw 0
start_sp:         dw 0
start_ss:         dw 0
old_offset:       dw 0
old_segment:      dw 0
