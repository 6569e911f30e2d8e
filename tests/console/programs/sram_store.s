| A cartridge with battery RAM on the odd bytes of 200000-20FFFF. At start it
| copies eight odd bytes of the RAM (200201-20020F) to work RAM FF0010 as it
| finds them, adds one to the boot count at 200101, fills the odd bytes of
| 200201-2003FF with a pattern, stores a word at 200400 and a long at 200500,
| reads everything back and leaves 0x600D (or 0xBAD0) at FF0000.
        .macro  region_field
        .ascii  "U               "
        .endm
        .macro  backup_field
        .ascii  "RA"
        .byte   0xF8, 0x20
        .long   0x200001, 0x20FFFF
        .endm
        .equ    result, 0xFF0000
        .equ    found,  0xFF0010
        .include "md_header.inc"

start:
        move.w  #0x2700, sr
        lea     0x200201, a0
        lea     found, a1
        moveq   #7, d0
1:      move.b  (a0), (a1)+
        addq.l  #2, a0
        dbra    d0, 1b

        addq.b  #1, 0x200101

        lea     0x200201, a0
        moveq   #0x5A, d1
        move.w  #255, d0
2:      move.b  d1, (a0)
        addq.l  #2, a0
        addq.b  #7, d1
        dbra    d0, 2b
        move.w  #0x1234, 0x200400
        move.l  #0xA1B2C3D4, 0x200500

        lea     0x200201, a0
        moveq   #0x5A, d1
        move.w  #255, d0
3:      cmp.b   (a0), d1
        bne.s   fail
        addq.l  #2, a0
        addq.b  #7, d1
        dbra    d0, 3b
        cmpi.w  #0x1234, 0x200400
        bne.s   fail
        cmpi.l  #0xA1B2C3D4, 0x200500
        bne.s   fail
        move.w  #0x600D, result
        bra.s   done
fail:   move.w  #0xBAD0, result
done:   bra.s   done

on_hint:
on_vint:
        rte
