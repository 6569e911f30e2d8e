| Loads a Z80 program whose interrupt handler (IM 1) counts into Z80 RAM 1000
| and takes longer than a line before it enables interrupts again, then lets
| the Z80 run. The 68000 then waits with its own interrupts masked.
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
        move.w  #0x100, 0xA11200        | reset released: the bus is granted
1:      btst    #0, 0xA11100
        bne.s   1b
        lea     z80_code(pc), a0
        lea     0xA00000, a1
        move.w  #z80_end - z80_code - 1, d0
2:      move.b  (a0)+, (a1)+
        dbra    d0, 2b
        move.b  #0, 0xA01000
        move.w  #0x000, 0xA11200        | reset held
        move.w  #0x000, 0xA11100        | bus released
        move.w  #0x100, 0xA11200        | reset released: the Z80 runs from 0
3:      bra.s   3b

on_hint:
on_vint:
        rte

z80_code:
        .byte   0xF3                    | 0000 di
        .byte   0x31, 0xF0, 0x1F        | 0001 ld sp,1FF0
        .byte   0xED, 0x56              | 0004 im 1
        .byte   0xFB                    | 0006 ei
        .byte   0x18, 0xFE              | 0007 jr $
        .fill   0x38 - 9, 1, 0
        .byte   0xF5                    | 0038 push af
        .byte   0xC5                    | 0039 push bc
        .byte   0x3A, 0x00, 0x10        | 003A ld a,(1000)
        .byte   0x3C                    | 003D inc a
        .byte   0x32, 0x00, 0x10        | 003E ld (1000),a
        .byte   0x06, 0x28              | 0041 ld b,40: about 520 T-states, over two lines
        .byte   0x10, 0xFE              | 0043 djnz $
        .byte   0xC1                    | 0045 pop bc
        .byte   0xF1                    | 0046 pop af
        .byte   0xFB                    | 0047 ei
        .byte   0xED, 0x4D              | 0048 reti
z80_end:
        .even
