/* TELSKAR.COM: one flat image loaded by DOS at offset 0100h of its segment; the start-up stub
   comes first, the zeroed data follows the image and is cleared by the stub. */
ENTRY(_start)
SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  __bss_start = .;
  .bss (NOLOAD) : { *(.bss .bss.* COMMON) }
  __bss_end = .;
  /* No start-up constructors: the program's data is constant or zero. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  ASSERT(SIZEOF(.init_array) == 0, "TELSKAR.COM must have no start-up constructors")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
