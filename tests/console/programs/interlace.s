| Switches the VDP to interlace mode 2 (320 pixels, display on) and idles.
        .macro  region_field
        .ascii  "U               "
        .endm
        .macro  backup_field
        .ascii  "            "
        .endm
        .include "md_header.inc"

start:
        move.w  #0x2700, sr
        lea     0xC00004, a1
        move.w  #0x8144, (a1)           | display on, Mode 5
        move.w  #0x8C87, (a1)           | 320 pixels, interlace mode 2
1:      bra.s   1b

on_hint:
on_vint:
        rte
