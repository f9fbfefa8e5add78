; The interrupt handlers TELSKAR.COM puts in for its run, and what the C++ side reads of them.
; They run with DS unknown, so they address their data through CS (the .COM's one segment).
bits 16
cpu 386

section .text.handlers progbits alloc exec

global KeyboardHook
global BreakHook
global ControlCHook
global kKeyboardHookOffset
global kBreakHookOffset
global kControlCHookOffset
global gPreviousKeyboard
global gScanQueue
global gScanHead
global gScanTail

; INT 09h: copies the byte the keyboard sent into the scan queue, then lets the BIOS read it and
; do everything else (its buffer, the shift states, Ctrl+Break, Pause). A full queue keeps what
; it has: the oldest bytes decide whether a wait ends.
KeyboardHook:
        push    ax
        push    bx
        in      al, 0x60
        movzx   bx, byte [cs:gScanTail]
        mov     [cs:gScanQueue + bx], al
        inc     bx
        and     bx, SCAN_QUEUE_BYTES - 1
        cmp     bl, [cs:gScanHead]
        je      .full
        mov     [cs:gScanTail], bl
.full:
        pop     bx
        pop     ax
        jmp     far [cs:gPreviousKeyboard]

; INT 1Bh (the BIOS's Ctrl+Break) and INT 23h (DOS's Ctrl+C): nothing, so neither stops the run;
; the keys' own makes reach the scan queue like any other key.
BreakHook:
ControlCHook:
        iret

section .rodata.handlers progbits alloc noexec
kKeyboardHookOffset: dw KeyboardHook
kBreakHookOffset:    dw BreakHook
kControlCHookOffset: dw ControlCHook

section .data.handlers progbits alloc noexec write
SCAN_QUEUE_BYTES equ 32
align 4
gPreviousKeyboard: dd 0
gScanQueue: times SCAN_QUEUE_BYTES db 0
gScanHead: db 0
gScanTail: db 0
