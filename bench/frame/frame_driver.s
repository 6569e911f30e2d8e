| Frame benchmark program: a Z80 sound driver of ours playing FM music with DAC
| drum samples read through the bank window and a PSG hi-hat, beside full
| planes and 24 sprites the frame interrupt moves; the 68000 waits for the
| frame on a flag in work RAM.
        .include "frame_header.inc"

        .equ    NSPRITES, 24
        .equ    frame_count, RAM+0
        .equ    vint_seen, RAM+2

start:
        boot
        lea     z80_driver(pc), a0
        move.w  #z80_driver_end - z80_driver - 1, d0
        bsr     load_z80

        bsr     vdp_setup_plain
        bsr     fill_planes
        move.w  #0x8164, (a5)           | display on, frame interrupt on
        move.w  #0x2300, sr

main_loop:
        tst.b   vint_seen
        beq.s   main_loop
        clr.b   vint_seen
        bra.s   main_loop

| Both planes scroll; the sprites turn on two circles of sorts.
on_vint:
        movem.l d0-d6/a0-a1, -(sp)
        lea     VDP_CTRL, a0
        lea     VDP_DATA, a1
        addq.w  #1, frame_count
        move.w  frame_count, d0
        vram_write 0xFC00
        move.w  d0, d1
        neg.w   d1
        move.w  d1, (a1)
        move.w  d0, d1
        asr.w   #1, d1
        move.w  d1, (a1)
        vram_write 0xF000
        moveq   #NSPRITES - 1, d3
        move.w  #0x0500, d4
        move.w  #0xC000, d5
        bsr     circle_sprites
        st      vint_seen
        movem.l (sp)+, d0-d6/a0-a1
on_hint:
        rte

z80_driver:
        .incbin "frame_driver_z80.bin"
z80_driver_end:

| Drum samples for the driver's bank window (cartridge 0x8000, bank 1),
| unsigned 8-bit at about 10 kHz: a kick (a falling triangle) and a snare
| (decaying noise).
        .equ    KICK_LEN,  0x0C00
        .equ    SNARE_LEN, 0x0A00
        .org    0x8000
        .set    kick_phase, 0
        .set    kick_step, 0x0800
        .set    level, 127 * 256
        .rept   KICK_LEN
        .set    ramp, (kick_phase >> 8) & 0xFF
        .if     ramp < 128
        .set    wave, ramp * 2 - 128
        .else
        .set    wave, (255 - ramp) * 2 - 128
        .endif
        .byte   0x80 + (wave * (level >> 8)) / 128
        .set    kick_phase, kick_phase + kick_step
        .set    kick_step, kick_step - kick_step / 1800
        .set    level, level - level / 900
        .endr

        .set    noise, 0xACE1
        .set    level, 100 * 256
        .rept   SNARE_LEN
        .set    low_bit, noise & 1
        .set    noise, noise >> 1
        .if     low_bit
        .set    noise, noise ^ 0xB400
        .endif
        .byte   0x80 + (((noise & 0xFF) - 128) * (level >> 8)) / 128
        .set    level, level - level / 500
        .endr

        .balign 2
rom_end:
