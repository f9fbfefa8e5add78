; TELSKAR.IMG's boot code: the boot sector, then the reserved sectors after it (resident.asm,
; included at the end). The BIOS loads the boot sector at 0:7C00 with the boot drive in DL; it
; reads the reserved sectors to 0:0600 and jumps there. Everything about the disk comes from the
; BPB, which mformat writes over the zeros below (on a hard disk, the geometry is the BIOS's), so
; the same code boots the disk however a BIOS presents it (a USB stick as a floppy or a disk). 8086 code throughout: the
; program's own processor check must still speak on an older PC.
;
; Memory, as the program finds it:
;   0:0600   the reserved sectors: the loader, then the resident part (INT 20h and 21h)
;   0:1000   the first FAT, 0:2800 the root directory (needed only while loading)
;   0:7C00   this sector; the stack below it while loading
;   0:7F00   the program's segment (07F0h): its PSP, TELSKAR.COM at 0100h, the stack at FFFEh
; Every buffer starts on a multiple of 512 bytes, so no sector read straddles a 64 KiB boundary.
bits 16
cpu 8086

RESIDENT_ADDRESS equ 0x0600
FAT_SEGMENT      equ 0x0100
ROOT_SEGMENT     equ 0x0280
PROGRAM_SEGMENT  equ 0x07F0
READ_TRIES       equ 3              ; a floppy's motor may still be spinning up at the first

section boot start=0 vstart=0x7C00

        jmp     short start
        nop
; The BPB and the FAT12 extended BPB, all mformat's; the bytes it leaves (the maker's name, the
; drive number, the high word of the hidden sectors) stay zero, so two builds agree.
        times 0x0B - ($ - $$) db 0
bytes_per_sector:       dw 0
sectors_per_cluster:    db 0
reserved_sectors:       dw 0
fat_count:              db 0
root_entries:           dw 0
                        dw 0        ; sectors on the disk
                        db 0        ; media
sectors_per_fat:        dw 0
sectors_per_track:      dw 0
head_count:             dw 0
                        dd 0        ; hidden sectors
                        dd 0        ; sectors on the disk, 32 bits
drive_number:           db 0
        times 0x3E - ($ - $$) db 0

start:
        ; Some BIOSes enter at 07C0:0000: CS becomes 0 like the other segments.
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
        ; Every read goes to the drive the BIOS booted from (a USB stick may come as 80h).
        mov     [drive_number], dl
        ; A floppy's geometry is the BPB's. A BIOS that boots a stick as a hard disk addresses
        ; it with a geometry of its own, which its CHS reads go by: that one is asked for.
        test    dl, dl
        jns     .geometry
        mov     ah, 0x08
        xor     di, di
        int     0x13
        jc      .geometry
        and     cx, 0x3F
        mov     [sectors_per_track], cx
        mov     dl, dh
        xor     dh, dh
        inc     dx
        mov     [head_count], dx
        xor     ax, ax
        mov     es, ax
.geometry:
        ; A BPB that the reads below cannot go by (a damaged disk: a count of 0 to divide by, a
        ; sector size other than the 512 bytes every buffer is laid out for, no reserved sector
        ; for the resident part) is said in a line rather than hanging the PC.
        mov     si, read_error_text
        cmp     word [bytes_per_sector], 512
        jne     fail
        xor     ax, ax
        cmp     [sectors_per_cluster], al
        je      fail
        cmp     [sectors_per_track], ax
        je      fail
        cmp     [head_count], ax
        je      fail
        cmp     word [reserved_sectors], 2
        jb      fail
        mov     ax, RESIDENT_ADDRESS / 16
        mov     es, ax
        mov     ax, 1
        mov     cx, [reserved_sectors]
        dec     cx
        call    read_sectors
        jmp     0:load

; Reads CX sectors from sector AX of the disk (counted from 0) to ES:0, leaving ES just after
; them. One call to the BIOS reads at most to the end of a track and never across a 64 KiB
; boundary, which the DMA cannot cross; a failed call is tried again after a reset of the drive.
; Keeps BP and DI.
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
        inc     bx                      ; the sector on the track, from 1
        xor     dx, dx
        div     word [head_count]       ; ax: the cylinder, dl: the head
        mov     dh, dl
        mov     ch, al
        ror     ah, 1
        ror     ah, 1
        or      ah, bl                  ; bits 8-9 of the cylinder over the sector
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
        jz      .failed
        push    ax
        xor     ah, ah
        int     0x13
        pop     ax
        jmp     .try
.failed:
        mov     si, read_error_text
        jmp     fail
.read:
        xor     ah, ah
        mov     bx, ax                  ; the sectors read; ES moves past them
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

; Says why the disk does not start (SI), then restarts the PC at a key, as the resident part's
; end does (resident.asm says how and why).
fail:
        call    print
        mov     si, restart_text
        call    print
        xor     ah, ah
        int     0x16
        mov     ax, 0x0040
        mov     ds, ax
        mov     word [0x0072], 0x1234
        jmp     0xFFFF:0x0000

; Prints the text at DS:SI up to its zero through the BIOS.
print:
        lodsb
        or      al, al
        jz      .done
        mov     ah, 0x0E
        mov     bx, 0x0007
        int     0x10
        jmp     print
.done:
        ret

read_error_text:  db "The disk cannot be read.", 0
restart_text:     db 13, 10, "Remove the disk and press a key to restart.", 0

        times 510 - ($ - $$) db 0
        dw 0xAA55

%include "resident.asm"
