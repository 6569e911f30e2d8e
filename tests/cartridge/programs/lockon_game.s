| The game behind the lock-on tests: it copies the two ROM words the cheat
| cartridges patch (0x000300 and 0x000302) to FF0000 and FF0002 and leaves
| 0x600D at FF0004. It keeps FF0100 onwards for what the cartridge in front
| of it found.
        .include "cart_header.inc"

start:
        move.w  #0x2700, sr
        move.w  target, 0xFF0000
        move.w  target + 2, 0xFF0002
        move.w  #0x600D, 0xFF0004
1:      bra.s   1b

on_hint:
on_vint:
        rte

        .org    0x300
target: .word   0x1111, 0x2222
