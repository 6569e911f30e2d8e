| A cartridge with 64 KB of battery RAM at 200000-20FFFF (odd bytes). Each
| frame it increments a work-RAM counter; at start it copies the first
| backup-RAM byte to work RAM (FF0002) and adds one to it there.
        .macro  region_field
        .ascii  "U               "
        .endm
        .macro  backup_field
        .ascii  "RA"
        .byte   0xF8, 0x20
        .long   0x200001, 0x20FFFF
        .endm
        .equ    counter, 0xFF0000
        .equ    seen,    0xFF0002
        .include "md_header.inc"

start:
        move.w  #0x2700, sr
        move.b  0x200001, d0
        move.b  d0, seen+1
        addq.b  #1, d0
        move.b  d0, 0x200001
        lea     0xC00004, a1
        move.w  #0x8164, (a1)
        move.w  #0x2000, sr
1:      bra.s   1b

on_hint:
        rte
on_vint:
        addq.w  #1, counter
        rte
