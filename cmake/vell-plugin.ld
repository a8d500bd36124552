/* Partial link of the deployable plug-in: one relocatable file whose sections the host's loader
   places. The descriptor keeps a section of its own; everything else is gathered by kind. Only
   what the roots (given with --require-defined) reach survives --gc-sections. */
SECTIONS
{
  .text 0 : { *(.text .text.*) }
  .rodata 0 : { *(.rodata .rodata.*) }
  .this_plugin 0 : ALIGN(4) { KEEP(*(.this_plugin)) }
  .data 0 : { *(.data .data.*) }
  .bss 0 : { *(.bss .bss.*) *(COMMON) }
}
