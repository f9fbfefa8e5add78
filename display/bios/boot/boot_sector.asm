; The boot sector of TELSKAR.IMG. The BIOS loads it at 0:7C00 with the boot drive in DL. It
; reads the resident part (the reserved sectors after this one), finds TELSKAR.COM in the root
; directory, loads it by its FAT12 cluster chain to 07F0:0100 and jumps into the resident part,
; which starts it as DOS would. Everything is taken from the BPB, which mformat writes over the
; zeros below: the same code boots any geometry a BIOS presents the disk with.
bits 16
cpu 8086
org 0x7C00

RESIDENT_SEGMENT equ 0x0050     ; the resident part, at 0:0500 up (resident.asm)
FAT_SEGMENT      equ 0x0100     ; the first FAT, at 0:1000 up (at most 12 sectors)
ROOT_SEGMENT     equ 0x0280     ; the root directory, at 0:2800 up (at most 7 KiB)
PROGRAM_SEGMENT  equ 0x07F0     ; the program's segment: its PSP at 0:7F00, above this sector
MIN_MEMORY_KIB   equ (PROGRAM_SEGMENT * 16 + 0x10000 + 1023) / 1024
MAX_SECTORS      equ 0xFE00 / 512  ; the program, below its stack at the segment's top
READ_TRIES       equ 3          ; a floppy's motor may still be spinning up at the first

        jmp     short start
        nop
; The BPB (and the FAT12 extended BPB): mformat fills these in.
        times 0x0B - ($ - $$) db 0
bytes_per_sector:       dw 0
sectors_per_cluster:    db 0
reserved_sectors:       dw 0
fat_count:              db 0
root_entries:           dw 0
total_sectors:          dw 0
media:                  db 0
sectors_per_fat:        dw 0
sectors_per_track:      dw 0
head_count:             dw 0
hidden_sectors:         dd 0
total_sectors_32:       dd 0
drive_number:           db 0
                        db 0
boot_signature:         db 0
serial:                 dd 0
label:                  times 11 db 0
fs_type:                times 8 db 0

start:
        ; Some BIOSes enter at 07C0:0000: CS is made 0 like the rest.
        jmp     0:.flat
.flat:
        cli
        xor     ax, ax
        mov     ds, ax
        mov     es, ax
        mov     ss, ax
        mov     sp, 0x7C00
        sti
        cld
        ; A USB stick may come as drive 80h: every read goes to the drive we were booted from.
        mov     [drive_number], dl

        int     0x12
        cmp     ax, MIN_MEMORY_KIB
        mov     si, no_memory_text
        jb      fail

        ; The resident part: the reserved sectors after this one.
        mov     ax, RESIDENT_SEGMENT
        mov     es, ax
        mov     ax, 1
        mov     cx, [reserved_sectors]
        dec     cx
        call    read_sectors

        ; The first FAT, then the root directory after every FAT.
        mov     ax, FAT_SEGMENT
        mov     es, ax
        mov     ax, [reserved_sectors]
        mov     cx, [sectors_per_fat]
        call    read_sectors
        mov     al, [fat_count]
        cbw
        mul     word [sectors_per_fat]
        add     ax, [reserved_sectors]
        push    ax
        mov     ax, 32
        mul     word [root_entries]
        div     word [bytes_per_sector]
        mov     cx, ax                  ; whole sectors: 224 entries fill 14
        pop     ax
        push    ax
        add     ax, cx
        mov     [data_start], ax
        pop     ax
        mov     bx, ROOT_SEGMENT
        mov     es, bx
        call    read_sectors

        ; TELSKAR.COM: a file (neither a label nor a folder) of that name.
        xor     di, di
        mov     dx, [root_entries]
.entry:
        mov     si, file_name
        mov     cx, 11
        push    di
        repe    cmpsb
        pop     di
        jne     .other
        test    byte [es:di + 11], 0x18
        jz      .found
.other:
        cmp     byte [es:di], 0         ; the directory's end
        je      .missing
        add     di, 32
        dec     dx
        jnz     .entry
.missing:
        mov     si, missing_text
        jmp     fail
.found:
        ; Its size in sectors, which bounds the load whatever its chain says.
        mov     si, damaged_text
        mov     ax, [es:di + 0x1C]
        mov     dx, [es:di + 0x1E]
        add     ax, 511
        adc     dx, 0
        div     word [bytes_per_sector] ; 512-byte sectors: the size's round-up
        or      ax, ax
        jz      fail
        cmp     ax, MAX_SECTORS
        ja      fail
        mov     [sectors_left], ax
        mov     ax, [es:di + 0x1A]
        mov     bx, PROGRAM_SEGMENT + 0x10
        mov     es, bx

        ; Each run of consecutive clusters in one go (as many calls as it has tracks).
.run:
        cmp     ax, 2
        jb      fail
        cmp     ax, 0xFF0
        jae     fail
        mov     bp, ax                  ; the run's first cluster
        xor     cx, cx
.follow:
        inc     cx
        call    next_cluster
        mov     dx, bp
        add     dx, cx
        cmp     ax, dx
        je      .follow
        push    ax
        mov     al, [sectors_per_cluster]
        xor     ah, ah
        mul     cx
        xchg    ax, cx                  ; cx: the run's sectors
        cmp     cx, [sectors_left]
        jbe     .whole
        mov     cx, [sectors_left]
.whole:
        sub     [sectors_left], cx
        lea     ax, [bp - 2]
        mul     byte [sectors_per_cluster]
        add     ax, [data_start]
        call    read_sectors
        pop     ax
        cmp     word [sectors_left], 0
        jne     .run
        mov     dl, [drive_number]
        jmp     RESIDENT_SEGMENT:0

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
        push    cx
        mov     cl, 4
        shr     dx, cl
        pop     cx
.even:
        and     dh, 0x0F
        xchg    ax, dx
        ret

; Reads CX sectors from sector AX of the disk to ES:0, leaving ES after them. One call reads
; at most to the end of a track and never across a 64 KiB boundary, which the DMA cannot cross
; (ES stays a multiple of 512 bytes, so no sector straddles one). A failed call is tried again
; after a reset of the drive.
read_sectors:
        jcxz    .done
        push    ax
        push    cx
        xor     dx, dx
        div     word [sectors_per_track]
        mov     bx, [sectors_per_track]
        sub     bx, dx                  ; sectors to the track's end
        cmp     cx, bx
        jbe     .in_track
        mov     cx, bx
.in_track:
        push    cx
        mov     bx, es
        mov     cl, 4
        shl     bx, cl
        neg     bx                      ; bytes to the next 64 KiB boundary (0: all 64 KiB)
        mov     cl, 9
        shr     bx, cl
        pop     cx
        jz      .in_dma
        cmp     cx, bx
        jbe     .in_dma
        mov     cx, bx
.in_dma:
        mov     bl, dl
        inc     bx                      ; the sector number, from 1
        xor     dx, dx
        div     word [head_count]       ; ax: cylinder, dl: head
        mov     dh, dl
        mov     ch, al
        ror     ah, 1
        ror     ah, 1
        or      ah, bl                  ; bits 8-9 of the cylinder over the sector number
        mov     al, cl                  ; the count
        mov     cl, ah
        mov     dl, [drive_number]
        mov     si, READ_TRIES
.try:
        push    ax
        mov     ah, 0x02
        xor     bx, bx
        int     0x13
        pop     ax
        jnc     .read
        dec     si
        mov     si, read_error_text
        jz      fail
        xor     ah, ah
        int     0x13
        jmp     .try
.read:
        xor     ah, ah
        mov     bx, ax                  ; the sectors read, then ES past them
        mov     cl, 5
        shl     ax, cl
        mov     cx, es
        add     cx, ax
        mov     es, cx
        pop     cx
        pop     ax
        add     ax, bx
        sub     cx, bx
        jmp     read_sectors
.done:
        ret

; Says why the disk does not start and restarts the PC at a key (nothing is taken over yet, so
; INT 19h starts over cleanly).
fail:
        call    print
        mov     si, restart_text
        call    print
        xor     ah, ah
        int     0x16
        int     0x19

print:
        lodsb
        or      al, al
        jz      .done
        mov     ah, 0x0E
        xor     bx, bx
        int     0x10
        jmp     print
.done:
        ret

file_name:        db "TELSKAR COM"
no_memory_text:   db "TELSKAR needs 96 KiB of memory.", 0
read_error_text:  db "The disk cannot be read.", 0
missing_text:     db "TELSKAR.COM is not on the disk.", 0
damaged_text:     db "TELSKAR.COM is damaged.", 0
restart_text:     db 13, 10, "Remove the disk and press a key to restart.", 0

        times 510 - ($ - $$) db 0
        dw 0xAA55

absolute 0x7E00
data_start:   resw 1
sectors_left: resw 1
