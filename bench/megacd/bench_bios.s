| The Mega CD benchmark's stand-in BIOS: both 68000s busy without end, as a
| game that streams pictures through word RAM keeps them. Rounds of sixteen
| alternate between the layouts. A 2M round: the main CPU fills 512 words of
| word RAM and hands it over (DMNA); the sub CPU sums them, writes 64 words back
| and returns it (RET). A 1M round: each side writes its bank through its
| converted view (cell image, dot image), the sub CPU swaps the banks (RET)
| and both read what the other wrote. The sub CPU's timer (level 3) runs all
| the while.

        .equ    m_reset,   0xA12001
        .equ    m_mode,    0xA12003
        .equ    m_cmd,     0xA12010
        .equ    m_status,  0xA12020
        .equ    prg_window, 0x020000
        .equ    wram_main, 0x200000
        .equ    cell_main, 0x220000
        .equ    s_mode,    0xFF8003
        .equ    s_cmd,     0xFF8010
        .equ    s_status,  0xFF8020
        .equ    s_timer,   0xFF8031
        .equ    s_mask,    0xFF8033
        .equ    wram_sub,  0x080000
        .equ    dot_sub,   0x080000
        .equ    rounds,    0xFF0000     | main: rounds completed
        .equ    ticks,     0x010000     | sub: timer interrupts

        .text
        .long   0x00FFFE00
        .long   start
        .rept   62
        .long   stuck
        .endr
        .org    0x100
        .ascii  "SEGA MEGA DRIVE "
        .ascii  "(C)QUEN 2026.DEC"
        .ascii  "QUENDEL MEGA CD BENCHMARK BIOS                  "
        .ascii  "QUENDEL MEGA CD BENCHMARK BIOS                  "
        .ascii  "BR 00000000-00"
        .word   0
        .ascii  "J               "
        .long   0, 0x1FFFF
        .long   0x00FF0000, 0x00FFFFFF
        .ascii  "            "
        .ascii  "            "
        .ascii  "                                        "
        .ascii  "U               "
        .org    0x200

stuck:  bra.s   stuck

start:
        move.w  #0x2700, sr
        move.b  #0x02, m_reset
        lea     sub_base(pc), a0
        lea     prg_window, a1
        move.w  #(sub_end - sub_base) / 2 - 1, d7
1:      move.w  (a0)+, (a1)+
        dbra    d7, 1b
        move.b  #0x01, m_reset
        clr.l   rounds
        moveq   #0, d6                  | round number

round:
        addq.w  #1, d6
        btst    #4, d6
        bne.s   one_meg
        | 2M: fill, hand over, wait, read back
        lea     wram_main, a0
        move.w  #511, d7
1:      move.w  d6, (a0)+
        dbra    d7, 1b
        move.b  #0x02, m_mode
        move.w  d6, m_cmd
2:      cmp.w   m_status, d6
        bne.s   2b
        lea     wram_main + 0x400, a0
        moveq   #63, d7
        moveq   #0, d0
3:      add.w   (a0)+, d0
        dbra    d7, 3b
        bra.s   round_done
one_meg:
        lea     cell_main, a0
        move.w  #255, d7
5:      move.w  d6, (a0)+               | through the cell image
        dbra    d7, 5b
        move.w  d6, m_cmd               | the sub CPU swaps the banks
6:      cmp.w   m_status, d6
        bne.s   6b
        lea     wram_main, a0           | the bank the sub CPU wrote
        moveq   #63, d7
        moveq   #0, d0
7:      add.w   (a0)+, d0
        dbra    d7, 7b
round_done:
        addq.l  #1, rounds
        bra     round

| ---------------------------------------------------------------------------
        .balign 2
sub_base:
        .long   0x00080000
        .long   sub_start - sub_base
        .rept   25
        .long   sub_stuck - sub_base
        .endr
        .long   sub_tick - sub_base     | level 3
        .rept   36
        .long   sub_stuck - sub_base
        .endr

sub_stuck:
        bra.s   sub_stuck
sub_tick:
        addq.l  #1, ticks
        rte

sub_start:
        move.w  #0x2700, sr
        clr.l   ticks
        move.b  #3, s_timer
        move.b  #0x08, s_mask
        move.w  #0x2000, sr
        moveq   #0, d6                  | round number
        moveq   #0, d5                  | 0: 2M, 1: 1M
        moveq   #1, d4                  | RET
sub_round:
        addq.w  #1, d6
1:      cmp.w   s_cmd, d6
        bne.s   1b
        btst    #4, d6
        bne.s   sub_one_meg
        tst.b   d5
        beq.s   2f
        move.b  #0x01, s_mode           | back to 2M
        moveq   #0, d5
2:      lea     wram_sub, a0
        move.w  #511, d7
        moveq   #0, d0
3:      add.w   (a0)+, d0
        dbra    d7, 3b
        lea     wram_sub + 0x400, a0
        moveq   #63, d7
4:      move.w  d0, (a0)+
        dbra    d7, 4b
        move.b  #0x01, s_mode           | RET: back to the main CPU
        move.w  d6, s_status
        bra.s   sub_round
sub_one_meg:
        tst.b   d5
        bne.s   5f
        move.b  #0x05, s_mode           | 1M with RET 1: the sub CPU has bank 0
        moveq   #1, d5
        moveq   #1, d4
5:      lea     dot_sub, a0
        move.w  #255, d7
6:      move.b  d7, (a0)+               | a pixel per address through the dot image
        dbra    d7, 6b
        eor.b   #1, d4                  | swap
        move.b  d4, d0
        or.b    #0x04, d0
        move.b  d0, s_mode
        lea     0x0C0000, a0
        moveq   #63, d7
        moveq   #0, d1
7:      add.w   (a0)+, d1               | the main CPU's cell-image words
        dbra    d7, 7b
        move.w  d6, s_status
        bra     sub_round
        .balign 2
sub_end:
