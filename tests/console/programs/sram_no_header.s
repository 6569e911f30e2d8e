| A 2 MB cartridge with no backup-RAM field in its header: it writes a
| pattern into the odd bytes of 200001-2001FF and a word at 200400, reads them
| back into work RAM (FF0100-FF01FF, the word at FF0200) and leaves 0x600D
| at FF0000.
        .macro  region_field
        .ascii  "U               "
        .endm
        .macro  backup_field
        .ascii  "            "
        .endm
        .include "md_header.inc"

start:
        move.w  #0x2700, sr
        lea     0x200001, a1
        move.w  #255, d0
        moveq   #0x11, d1
1:      move.b  d1, (a1)
        addq.b  #3, d1
        lea     2(a1), a1
        dbra    d0, 1b
        move.w  #0x4321, 0x200400

        lea     0x200001, a0
        lea     0xFF0100, a1
        move.w  #255, d0
2:      move.b  (a0), (a1)+
        lea     2(a0), a0
        dbra    d0, 2b
        move.w  0x200400, 0xFF0200
        move.w  #0x600D, 0xFF0000
3:      bra.s   3b

on_hint:
on_vint:
        rte

        .org    0x1FFFFE                | the image is 2 MB, the largest that keeps the RAM at 200000
        .word   0
