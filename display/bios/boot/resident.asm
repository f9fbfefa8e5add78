; The reserved sectors of TELSKAR.IMG, read to 0:0600 by the boot sector (boot.asm, which
; includes this file): the loader, which finds TELSKAR.COM and loads it, then the resident part,
; which gives the program what DOS would and stays for its whole run. CS is 0 here.

MAX_SECTORS     equ 0xFE00 / 512    ; the program, below its stack at the segment's top
MIN_MEMORY_KIB  equ (PROGRAM_SEGMENT * 16 + 0x10000 + 1023) / 1024
STACK_TOP       equ 0xFFFE

section resident follows=boot vstart=RESIDENT_ADDRESS

; The loader, using the boot sector's reads (still at 0:7C00).
load:
        mov     si, no_memory_text
        int     0x12
        cmp     ax, MIN_MEMORY_KIB
        jb      fail

        ; The first FAT, then the root directory, which follows every FAT.
        mov     ax, FAT_SEGMENT
        mov     es, ax
        mov     ax, [reserved_sectors]
        mov     cx, [sectors_per_fat]
        call    read_sectors
        mov     al, [fat_count]
        cbw
        mul     word [sectors_per_fat]
        add     ax, [reserved_sectors]
        mov     di, ax
        mov     ax, 32
        mul     word [root_entries]
        add     ax, [bytes_per_sector]
        dec     ax
        div     word [bytes_per_sector]
        mov     cx, ax                  ; the directory's sectors, the last one begun (224: 14)
        add     ax, di
        mov     [data_start], ax
        xchg    ax, di
        mov     bx, ROOT_SEGMENT
        mov     es, bx
        call    read_sectors

        ; TELSKAR.COM: a file (not a label, not a folder) of that name.
        mov     bx, ROOT_SEGMENT
        mov     es, bx
        xor     di, di
        mov     dx, [root_entries]
.entry:
        cmp     byte [es:di], 0         ; the directory's end
        je      .missing
        mov     si, file_name
        mov     cx, 11
        push    di
        repe    cmpsb
        pop     di
        jne     .other
        test    byte [es:di + 11], 0x18
        jz      .found
.other:
        add     di, 32
        dec     dx
        jnz     .entry
.missing:
        mov     si, missing_text
        jmp     fail

.found:
        ; Its size in sectors bounds the load, whatever the chain says.
        mov     si, damaged_text
        mov     ax, [es:di + 0x1C]
        mov     dx, [es:di + 0x1E]
        mov     cx, [bytes_per_sector]
        dec     cx
        add     ax, cx
        adc     dx, 0
        inc     cx
        cmp     dx, cx
        jae     fail                    ; more sectors than a 16-bit count
        div     cx
        or      ax, ax
        jz      fail
        cmp     ax, MAX_SECTORS
        ja      fail
        mov     [sectors_left], ax
        mov     ax, [es:di + 0x1A]
        mov     bx, PROGRAM_SEGMENT + 0x10
        mov     es, bx

        ; Each run of consecutive clusters in one go: as many BIOS calls as it spans tracks.
.run:
        mov     si, damaged_text
        cmp     ax, 2
        jb      fail
        cmp     ax, 0xFF0
        jae     fail                    ; a reserved or bad cluster, or the chain ended early
        mov     bp, ax                  ; the run's first cluster
        xor     di, di                  ; and its length
.follow:
        inc     di
        call    next_cluster
        mov     dx, bp
        add     dx, di
        cmp     ax, dx
        je      .follow
        push    ax
        mov     al, [sectors_per_cluster]
        xor     ah, ah
        mul     di
        xchg    ax, cx                  ; the run's sectors, and no more than the file's
        cmp     cx, [sectors_left]
        jbe     .whole
        mov     cx, [sectors_left]
.whole:
        sub     [sectors_left], cx
        mov     al, [sectors_per_cluster]
        xor     ah, ah
        lea     dx, [bp - 2]
        mul     dx
        add     ax, [data_start]
        call    read_sectors
        pop     ax
        cmp     word [sectors_left], 0
        jne     .run
        jmp     start_program

; AX: the cluster after cluster AX, from the FAT's 12-bit entries.
next_cluster:
        push    ds
        mov     bx, ax
        shr     bx, 1
        add     bx, ax                  ; 1.5 bytes an entry
        mov     dx, FAT_SEGMENT
        mov     ds, dx
        mov     dx, [bx]
        pop     ds
        test    al, 1
        jz      .even
        mov     cl, 4
        shr     dx, cl
.even:
        and     dh, 0x0F
        xchg    ax, dx
        ret

; The program starts as DOS starts a .COM: INT 20h and 21h ours, a PSP, CS = DS = ES = SS on
; its segment, the stack at FFFEh over a zero word (a RET ends the run through the PSP's INT
; 20h), the mode the BIOS booted in left as it is.
start_program:
        cli
        mov     word [0x20 * 4], int20
        mov     [0x20 * 4 + 2], cs
        mov     word [0x21 * 4], int21
        mov     [0x21 * 4 + 2], cs
        sti
        int     0x12
        mov     cl, 6
        shl     ax, cl                  ; the memory's top, in paragraphs
        mov     bx, PROGRAM_SEGMENT
        mov     es, bx
        xor     di, di
        mov     cx, 0x80
        push    ax
        xor     ax, ax
        rep     stosw
        pop     ax
        mov     word [es:0x00], 0x20CD  ; INT 20h
        mov     [es:0x02], ax
        mov     word [es:0x50], 0x21CD  ; INT 21h, RETF: DOS's far call to its services
        mov     byte [es:0x52], 0xCB
        mov     byte [es:0x81], 0x0D    ; an empty command tail
        mov     ax, es
        mov     ds, ax
        cli
        mov     ss, ax
        mov     sp, STACK_TOP
        sti
        mov     word [STACK_TOP], 0
        push    ax
        mov     ax, 0x0100
        push    ax
        xor     ax, ax
        xor     bx, bx
        xor     cx, cx
        xor     dx, dx
        xor     si, si
        xor     di, di
        xor     bp, bp
        retf

file_name:        db "TELSKAR COM"
no_memory_text:   db "TELSKAR needs 96 KB of memory.", 0
missing_text:     db "TELSKAR.COM is not on the disk.", 0
damaged_text:     db "TELSKAR.COM on the disk is damaged or too large.", 0

; The resident part. INT 21h with the services the program calls: 25h and 35h (vectors), 09h
; and 40h (text, through the BIOS at the cursor), 4Ch (the end); any other function fails as
; DOS fails an unknown one (CF set, AX = 1). Interrupts are on inside, as in DOS.
int21:
        sti
        cld
        cmp     ah, 0x25
        je      set_vector
        cmp     ah, 0x35
        je      get_vector
        cmp     ah, 0x09
        je      write_dollar_text
        cmp     ah, 0x40
        je      write_handle
        cmp     ah, 0x4C
        je      end_run
        mov     ax, 1
failed:
        stc
        retf    2
succeeded:
        clc
        retf    2

; AL's vector becomes DS:DX.
set_vector:
        push    bx
        push    es
        call    vector_address
        cli
        mov     [es:bx], dx
        mov     [es:bx + 2], ds
        sti
        pop     es
        pop     bx
        jmp     succeeded

; ES:BX: AL's vector.
get_vector:
        call    vector_address
        les     bx, [es:bx]
        jmp     succeeded

; ES:BX: where AL's vector is kept.
vector_address:
        xor     bx, bx
        mov     es, bx
        mov     bl, al
        shl     bx, 1
        shl     bx, 1
        ret

; The text at DS:DX up to its "$".
write_dollar_text:
        push    si
        mov     si, dx
.next:
        lodsb
        cmp     al, '$'
        je      .done
        call    put_character
        jmp     .next
.done:
        pop     si
        jmp     succeeded

; CX bytes at DS:DX to handle BX: the screen for the console's handles 0-2 (AX: the bytes
; written); any other handle is not open here (CF set, AX = 6, as DOS says it).
write_handle:
        cmp     bx, 2
        ja      .not_open
        push    si
        push    cx
        mov     si, dx
        jcxz    .done
.next:
        lodsb
        call    put_character
        loop    .next
.done:
        pop     cx
        pop     si
        mov     ax, cx
        jmp     succeeded
.not_open:
        mov     ax, 6
        jmp     failed

; AL at the cursor through the BIOS, which moves the cursor on and acts on CR, LF, BS and BEL.
; Keeps every register.
put_character:
        push    ax
        push    bx
        mov     ah, 0x0E
        mov     bx, 0x0007
        int     0x10
        pop     bx
        pop     ax
        ret

; The end, from INT 20h or 21h 4Ch: there is nothing to return to. The line is printed at the
; cursor the program left; keys typed before it do not count, and the next key restarts the PC.
;
; The restart is a warm one, as Ctrl+Alt+Del makes it: 1234h at 0040:0072 (the memory is not
; tested again) and a jump to the processor's reset address FFFF:0000. The BIOS's start-up then
; sets up every vector, the video card and the disk controller anew, so nothing of the run is
; left, and it boots whatever comes first in its order: TELSKAR again, or the hard disk once the
; floppy is out. INT 19h would only read the boot sector again over the machine as the program
; left it (the video card's mode, the vectors of option ROMs and of the run), which not every
; BIOS survives.
int20:
end_run:
        sti
        cld
        push    cs
        pop     ds
        mov     si, end_text
.print:
        lodsb
        or      al, al
        jz      .flush
        call    put_character
        jmp     .print
.flush:
        mov     ah, 0x01
        int     0x16
        jz      .wait
        xor     ah, ah
        int     0x16
        jmp     .flush
.wait:
        xor     ah, ah
        int     0x16
        mov     ax, 0x0040
        mov     ds, ax
        mov     word [0x0072], 0x1234
        jmp     0xFFFF:0x0000

end_text:         db "Remove the disk and press a key to restart.", 0

        align   512, db 0

absolute RESIDENT_ADDRESS - 4
data_start:     resw 1
sectors_left:   resw 1
