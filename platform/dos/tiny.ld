/* A tiny-model DOS program as an MZ executable without relocations: the loader's CS = SS = FFF0h
   relative to the load segment put CS = SS = the PSP, IP = 100h, and the image runs as if loaded
   like a .COM. The header also asks DOS for exactly the memory the program uses (data, the main
   stack and the interrupt handlers' stack behind the image), and the start-up code gives back
   whatever more DOS handed out. Stack sizes come from the command line (--defsym). */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                                  /* "MZ" */
    SHORT(__file_size % 512)                       /* bytes in the last 512-byte page */
    SHORT((__file_size + 511) / 512)               /* pages */
    SHORT(0)                                       /* relocations */
    SHORT(2)                                       /* header paragraphs */
    SHORT(__extra_paragraphs)                      /* minimum extra memory */
    SHORT(__extra_paragraphs)                      /* maximum extra memory */
    SHORT(0xFFF0)                                  /* SS */
    SHORT(__stack_top)                             /* SP */
    SHORT(0)                                       /* checksum */
    SHORT(0x100)                                   /* IP */
    SHORT(0xFFF0)                                  /* CS */
    SHORT(0x1C)                                    /* relocation table offset */
    SHORT(0)                                       /* overlay */
    LONG(0)
  }

  .image 0x100 : AT(0x20)
  {
    KEEP(*(.start))
    *(.text .text.*)
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(16);
  }
  __image_end = .;

  .bss (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __stack_bottom = .;
    . += __main_stack_size;
    __stack_top = .;
    __int_stack_bottom = .;
    . += __interrupt_stack_size;
    __int_stack_top = .;
  }
  __memory_end = .;

  /* The linker's own tables for position-independent code and dynamic linking: none may have
     anything in them here (the whole link fails on any other section, --orphan-handling=error). */
  .got : { *(.got) *(.got.plt) *(.igot.plt) *(.iplt) }
  .rel.dyn : { *(.rel.*) *(.rel) }
  ASSERT(SIZEOF(.got) == 0 && SIZEOF(.rel.dyn) == 0, "position-independent code in the image")

  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.gnu*) *(.fini_array*) }
}

__file_size = __image_end - 0x100 + 0x20;
__extra_paragraphs = (__memory_end - __image_end + 15) / 16;
__memory_paragraphs = (__memory_end + 15) / 16;
ASSERT(__memory_end <= 0xFFF0, "program, data and stacks do not fit in one 64 KiB segment")
