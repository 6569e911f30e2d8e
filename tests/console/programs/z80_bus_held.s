| Holds the Z80's bus with its reset released, puts a byte into Z80 RAM and
| then keeps copying it back through the 68000's Z80 window:
|   FF0020 the byte read at A00010 (0x5A while the window answers)
|   FF0022 copies made
        .macro  region_field
        .ascii  "U               "
        .endm
        .macro  backup_field
        .ascii  "            "
        .endm
        .include "md_header.inc"

start:
        move.w  #0x2700, sr
        move.w  #0x100, 0xA11100        | bus request
        move.w  #0x100, 0xA11200        | reset released
1:      btst    #0, 0xA11100            | wait for the grant
        bne.s   1b
        move.b  #0x5A, 0xA00010
2:      move.b  0xA00010, 0xFF0020
        addq.w  #1, 0xFF0022
        bra.s   2b

on_hint:
on_vint:
        rte
