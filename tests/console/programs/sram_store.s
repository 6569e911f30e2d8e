| A cartridge with battery RAM on the odd bytes of 200000-20FFFF. At start it
| copies eight odd bytes of the RAM (200201-20020F) to work RAM FF0010 as it
| finds them, adds one to the boot count at 200101, fills the odd bytes of
| 200201-2003FF with a pattern, stores a word at 200400 and a long at 200500,
| copies all of it back into work RAM (FF0100-FF01FF, the word at FF0200 and the
| long at FF0202) and leaves 0x600D at FF0000.
        .macro  region_field
        .ascii  "U               "
        .endm
        .macro  backup_field
        .ascii  "RA"
        .byte   0xF8, 0x20
        .long   0x200001, 0x20FFFF
        .endm
        .equ    result,   0xFF0000
        .equ    found,    0xFF0010
        .equ    readback, 0xFF0100
        .include "md_header.inc"

start:
        move.w  #0x2700, sr
        lea     0x200201, a0
        lea     found, a1
        moveq   #7, d0
1:      move.b  (a0), (a1)+
        lea     2(a0), a0
        dbra    d0, 1b

        lea     plus_one(pc), a0
        moveq   #0, d0
        move.b  0x200101, d0
        move.b  0(a0,d0.w), 0x200101

        lea     pattern(pc), a0
        lea     0x200201, a1
        move.w  #255, d0
2:      move.b  (a0)+, (a1)
        lea     2(a1), a1
        dbra    d0, 2b
        move.w  #0x1234, 0x200400
        move.l  #0xA1B2C3D4, 0x200500

        lea     0x200201, a0
        lea     readback, a1
        move.w  #255, d0
3:      move.b  (a0), (a1)+
        lea     2(a0), a0
        dbra    d0, 3b
        move.w  0x200400, readback+0x100
        move.l  0x200500, readback+0x102
        move.w  #0x600D, result
done:   bra.s   done

on_hint:
on_vint:
        rte

plus_one:
        .set    i, 1
        .rept   256
        .byte   i & 0xFF
        .set    i, i + 1
        .endr
pattern:
        .set    i, 0
        .rept   256
        .byte   (0x5A + 7 * i) & 0xFF
        .set    i, i + 1
        .endr
