| Benchmark BIOS: the main CPU loads the sub program and waits; the sub CPU keeps
| the CD side busy at once: CD audio playing (played again whenever the drive
| reaches the end), eight PCM channels sounding, and the graphics ASIC drawing a
| rotated 128 x 128 stamp map, started again as soon as it ends.


        .equ    s_mode,    0xFF8003
        .equ    s_fader,   0xFF8034
        .equ    s_cdd_status, 0xFF8038
        .equ    s_gfx_status, 0xFF8058
        .equ    s_stamp_size, 0xFF8059
        .equ    s_map_base, 0xFF805A
        .equ    s_buf_height, 0xFF805D
        .equ    s_buf_start, 0xFF805E
        .equ    s_buf_offset, 0xFF8061
        .equ    s_h_dots,  0xFF8062
        .equ    s_v_dots,  0xFF8065
        .equ    s_trace,   0xFF8066
        .equ    s_pcm,     0xFF0001
        .equ    s_pcm_wave, 0xFF2001
        .equ    wram,      0x080000
        .equ    map,       wram + 0x20000
        .equ    buffer,    wram + 0x30000
        .equ    trace,     wram + 0x38000

        .include "mcd_cd.inc"

        .text
        .long   0x00FFFE00
        .long   start
        .rept   62
        .long   trap_main
        .endr
        .org    0x100
        .ascii  "SEGA MEGA DRIVE "
        .org    0x200
trap_main:
1:      bra.s   1b
start:
        move.w  #0x2700, sr
        move.b  #0x02, 0xA12003         | word RAM to the sub CPU
        mcd_load_sub
2:      bra.s   2b

        .balign 2
sub_base:
        .long   0x00080000
        .long   sub_start - sub_base
        .rept   62
        .long   sub_trap - sub_base
        .endr
sub_trap:
1:      bra.s   1b


sub_start:
        move.w  #0x2700, sr
        clr.l   0x010000
        | stamps 1-15: 16 x 16 pixels of their own number's colour, with a border
        lea     wram + 128, a0
        moveq   #1, d6
1:      move.b  d6, d0
        lsl.b   #4, d0
        or.b    d6, d0
        move.w  #127, d7
2:      move.b  d0, (a0)+
        dbra    d7, 2b
        addq.w  #1, d6
        cmp.w   #16, d6
        bne.s   1b
        | a 16 x 16 map of them, every orientation
        lea     map, a0
        moveq   #0, d6
3:      move.w  d6, d0
        and.w   #15, d0
        bne.s   4f
        moveq   #1, d0
4:      move.w  d6, d1
        lsl.w   #8, d1
        lsl.w   #5, d1
        or.w    d1, d0
        move.w  d0, (a0)+
        addq.w  #1, d6
        cmp.w   #256, d6
        bne.s   3b
        | the trace table: 128 lines turned by about 30 degrees
        lea     trace, a0
        move.w  #0, d4                  | x start (3 fraction bits)
        move.w  #0, d5                  | y start
        move.w  #127, d7
5:      move.w  d4, (a0)+
        move.w  d5, (a0)+
        move.w  #1774, (a0)+            | x step: cos 30 x 2048
        move.w  #1024, (a0)+            | y step: sin 30 x 2048
        sub.w   #4, d4                  | the next line starts down and to the left
        add.w   #7, d5
        dbra    d7, 5b

        | PCM: a 256-byte saw, eight channels at different steps
        lea     s_pcm_wave, a0
        move.b  #0x00, s_pcm + 2 * 7
        moveq   #0, d0
        move.w  #254, d7
6:      move.b  d0, (a0)
        addq.l  #2, a0
        addq.b  #1, d0
        cmp.b   #0xFF, d0
        bne.s   7f
        moveq   #0, d0
7:      dbra    d7, 6b
        move.b  #0xFF, (a0)
        moveq   #0, d1
8:      move.b  d1, d0
        or.b    #0xC0, d0
        move.b  d0, s_pcm + 2 * 7
        move.b  #0xC0, s_pcm + 2 * 0
        move.b  #0x77, s_pcm + 2 * 1
        move.b  #0x00, s_pcm + 2 * 2
        move.b  d1, d0
        addq.b  #4, d0
        move.b  d0, s_pcm + 2 * 3       | steps 0x0400 to 0x0B00
        move.b  #0x00, s_pcm + 2 * 4
        move.b  #0x00, s_pcm + 2 * 5
        move.b  #0x00, s_pcm + 2 * 6
        addq.b  #1, d1
        cmp.b   #8, d1
        bne.s   8b
        move.b  #0x80, s_pcm + 2 * 7
        move.b  #0x00, s_pcm + 2 * 8    | all eight on

        move.w  #0x4000, s_fader
play:   cdd_command 3, 0, 2, 16         | LBA 16: the audio track
loop:   btst    #7, s_gfx_status
        bne.s   1f
        move.b  #0x00, s_stamp_size     | 16 x 16 stamps, 256-pixel map, repeat off
        move.w  #(map - wram) / 4, s_map_base
        move.b  #15, s_buf_height       | 16 cells high
        move.w  #(buffer - wram) / 4, s_buf_start
        move.b  #0, s_buf_offset
        move.w  #128, s_h_dots
        move.b  #128, s_v_dots
        move.w  #(trace - wram) / 4, s_trace
        addq.l  #1, 0x010000            | operations started
1:      cdd_command 0, 0, 0, 0          | status
        cmp.b   #0x0C, s_cdd_status     | the end of the disc: play again
        beq     play
        bra     loop
        .balign 2
sub_end:
