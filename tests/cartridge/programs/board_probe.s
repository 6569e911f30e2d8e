| Drives cartridge registers from a script the test places at 0x1000: words
| op, address (long), data. op 1 writes a byte, 2 a word, 3 reads a byte,
| 4 reads a word, 0 ends. Every read stores a word at FF0000 onwards; the
| count of reads is left at FFFF00. The interpreter and the script run from
| work RAM, so boards that move the ROM under slot 0 cannot pull them away.
        .equ    results, 0xFF0000
        .equ    count,   0xFFFF00
        .equ    ram_code, 0xFF8000
        .equ    ram_script, 0xFF9000
        .equ    script, 0x1000
        .include "cart_header.inc"

start:
        move.w  #0x2700, sr
        lea     interp, a0
        lea     ram_code, a1
        move.w  #(interp_end - interp) / 2 - 1, d0
1:      move.w  (a0)+, (a1)+
        dbra    d0, 1b
        lea     script, a0
        lea     ram_script, a1
        move.w  #0x0FFF, d0
2:      move.w  (a0)+, (a1)+
        dbra    d0, 2b
        jmp     ram_code

| Position-independent: it runs from ram_code.
interp:
        lea     ram_script, a0
        lea     results, a1
        moveq   #0, d3
next:   move.w  (a0)+, d0
        beq.s   done
        move.l  (a0)+, a2
        move.w  (a0)+, d1
        cmp.w   #1, d0
        bne.s   3f
        move.b  d1, (a2)
        bra.s   next
3:      cmp.w   #2, d0
        bne.s   4f
        move.w  d1, (a2)
        bra.s   next
4:      cmp.w   #3, d0
        bne.s   5f
        moveq   #0, d2
        move.b  (a2), d2
        move.w  d2, (a1)+
        addq.w  #1, d3
        bra.s   next
5:      move.w  (a2), (a1)+
        addq.w  #1, d3
        bra.s   next
done:   move.w  d3, count
6:      bra.s   6b
interp_end:

on_hint:
on_vint:
        rte
