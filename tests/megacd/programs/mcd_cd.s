| A stand-in Mega CD BIOS of our own (main 68000 at 000000) whose sub program
| works the CD side: backup RAM, the CD drive, the CD data controller and the
| PCM chip. The main CPU only loads the sub program into PRG-RAM and releases
| the sub CPU. The sub CPU runs three phases and reports each in FF8020 (seen by
| the main side at A12020); its results lie in PRG-RAM from 010000:
|   phase 1  backup RAM: the byte at offset 0x10 is read (r_bram) and written
|            back plus one; then the data track is played from LBA 16 and
|            eight sectors are read through the sub CPU's host data port
|            (copies at 040000 + k x 2048) and one by DMA into PRG-RAM
|            (060000); each sector's first long must be its LBA and its last
|            byte (LBA x 7 + 2047) & 0xFF (r_good counts the sectors that are)
|   phase 2  the fader at full scale, play from LBA 450 (the audio track's
|            first frame) until the drive reports LBA 600 (two seconds)
|   phase 3  the drive paused, PCM channel 0 (left only) plays a 64-byte
|            square wave of +-64 at one byte per sample, channel 1 (right
|            only) the same at two bytes per sample; word RAM goes to the 1M
|            layout and the sub CPU writes pixels through its dot image


        .equ    s_mode,    0xFF8003
        .equ    s_cdc_mode, 0xFF8004
        .equ    s_cdc_index, 0xFF8005
        .equ    s_cdc_data, 0xFF8007
        .equ    s_host_data, 0xFF8008
        .equ    s_dma_addr, 0xFF800A
        .equ    s_status,  0xFF8020
        .equ    s_mask,    0xFF8033
        .equ    s_fader,   0xFF8034
        .equ    s_cdd_status, 0xFF8038
        .equ    s_pcm,     0xFF0001     | register i at s_pcm + 2 i
        .equ    s_pcm_wave, 0xFF2001    | window byte i at s_pcm_wave + 2 i
        .equ    s_bram,    0xFE0001     | backup RAM byte i at s_bram + 2 i

        .equ    results,   0x010000
        .equ    r_bram,    results + 0x00  | byte: backup RAM offset 0x10 as found
        .equ    r_good,    results + 0x02  | word: sectors read correctly (of 9)
        .equ    r_lbas,    results + 0x04  | 9 longs: the LBA each sector carried
        .equ    r_played,  results + 0x30  | word: 1 once the audio has played
        .equ    sectors,   0x040000
        .equ    dma_sector, 0x060000
        .equ    first_lba, 16

        .include "mcd_cd.inc"

        .text
        .long   0x00FFFE00
        .long   start
        .rept   62
        .long   trap_main
        .endr
        .org    0x100
        .ascii  "SEGA MEGA DRIVE "
        .ascii  "(C)QUEN 2026.DEC"
        .ascii  "QUENDEL MEGA CD STAND-IN BIOS, CD SIDE           "
        .ascii  "QUENDEL MEGA CD STAND-IN BIOS, CD SIDE           "
        .org    0x200

trap_main:
1:      bra.s   1b

start:
        move.w  #0x2700, sr
        mcd_load_sub
2:      bra.s   2b

| ---------------------------------------------------------------------------
| The sub program, copied to PRG-RAM 000000; its addresses are offsets from
| sub_base.
        .balign 2
sub_base:
        .long   0x00080000
        .long   sub_start - sub_base
        .rept   62
        .long   sub_trap - sub_base
        .endr

sub_trap:
        move.w  #0xDEAD, s_status
1:      bra.s   1b

| cdc_write reg, value (clobbers nothing else)
        .macro  cdc_write reg, value
        move.b  #\reg, s_cdc_index
        move.b  #\value, s_cdc_data
        .endm


sub_start:
        move.w  #0x2700, sr
        move.b  #0, s_mask

        | phase 1: backup RAM
        move.b  s_bram + 0x20, d0
        move.b  d0, r_bram
        addq.b  #1, d0
        move.b  d0, s_bram + 0x20

        | the CDC: reset, host transfers, decoder on and storing
        cdc_write 15, 0
        cdc_write 1, 0x02               | IFCTRL: DOUTEN
        cdc_write 10, 0x84              | CTRL0: DECEN, WRRQ
        cdc_write 11, 0
        clr.w   r_good

        | play from LBA 16 = 00:02:16
        cdd_command 3, 0, 2, first_lba
        lea     sectors, a0
        moveq   #first_lba, d6          | the LBA expected next
        lea     r_lbas, a4
        moveq   #7, d7
1:      move.b  #3, s_cdc_mode          | destination: the sub CPU's host port
        bsr     next_sector
        move.w  #1023, d5
        move.l  a0, a2
2:      move.w  s_host_data, (a0)+
        dbra    d5, 2b
        bsr     check_sector
        dbra    d7, 1b

        | one sector by DMA into PRG-RAM at 060000 (the DMA address counts 8 bytes)
        move.b  #5, s_cdc_mode
        move.w  #dma_sector / 8, s_dma_addr
        bsr     next_sector
3:      btst    #7, s_cdc_mode          | EDT: the transfer has ended
        beq.s   3b
        lea     dma_sector, a2
        bsr     check_sector
        move.w  #0x0001, s_status

        | phase 2: CD audio from LBA 450 = 00:08:00 at full scale
        move.w  #0x4000, s_fader
        cdd_command 3, 0, 8, 0
4:      cdd_command 2, 0, 0, 0          | report type 0: the current time
        moveq   #0, d0
        move.b  s_cdd_status + 4, d0    | the tens and units of the seconds
        mulu.w  #10, d0
        add.b   s_cdd_status + 5, d0
        cmp.b   #10, d0                 | 00:10:00 = LBA 600
        blo.s   4b
        move.w  #1, r_played
        move.w  #0x0002, s_status

        | phase 3: pause the drive, then two PCM channels
        cdd_command 6, 0, 0, 0
        lea     s_pcm_wave, a0          | window bank 0 (control register below)
        move.b  #0x00, s_pcm + 2 * 7
        moveq   #31, d7
5:      move.b  #0xC0, (a0)             | +64
        addq.l  #2, a0
        dbra    d7, 5b
        moveq   #31, d7
6:      move.b  #0x40, (a0)             | -64
        addq.l  #2, a0
        dbra    d7, 6b
        move.b  #0xFF, (a0)             | loop marker
        moveq   #0, d1
        bsr     pcm_channel
        move.b  #0x0F, s_pcm + 2 * 1    | pan: left only
        moveq   #1, d1
        bsr     pcm_channel
        move.b  #0xF0, s_pcm + 2 * 1    | pan: right only
        move.b  #0x10, s_pcm + 2 * 3    | step 0x1000: two bytes per sample
        move.b  #0x80, s_pcm + 2 * 7    | sounding
        move.b  #0xFC, s_pcm + 2 * 8    | channels 0 and 1 on
        move.w  #0x0003, s_status

        | word RAM to the 1M layout (the sub CPU keeps bank 0), then pixels through
        | the dot image for as long as the program runs
        move.b  #0x05, s_mode
        moveq   #0, d2
7:      lea     0x080000, a0
        move.w  #0xFE, d7               | 255 pixels: each pass shifts the values by one
8:      move.b  d2, (a0)+
        addq.b  #1, d2
        dbra    d7, 8b
        bra.s   7b

| pcm_channel: select channel d1 and give it envelope FF, step 0x0800, loop and
| start address 0.
pcm_channel:
        move.b  d1, d0
        or.b    #0xC0, d0
        move.b  d0, s_pcm + 2 * 7
        move.b  #0xFF, s_pcm + 2 * 0
        move.b  #0x00, s_pcm + 2 * 2
        move.b  #0x08, s_pcm + 2 * 3
        move.b  #0x00, s_pcm + 2 * 4
        move.b  #0x00, s_pcm + 2 * 5
        move.b  #0x00, s_pcm + 2 * 6
        rts

| next_sector: waits for the decoder's next sector, then starts a transfer of its
| 2048 user bytes (DAC = PT + 4, DBC = 0x7FF) to the destination already set.
next_sector:
1:      move.b  #1, s_cdc_index
        btst    #5, s_cdc_data          | IFSTAT DECI: 0 = a sector decoded
        bne.s   1b
        move.b  #15, s_cdc_index
        move.b  s_cdc_data, d0          | STAT3: clears the flag
        move.b  #8, s_cdc_index
        moveq   #0, d1
        move.b  s_cdc_data, d1          | PTL
        move.b  s_cdc_data, d0          | PTH
        lsl.w   #8, d0
        or.w    d0, d1
        addq.w  #4, d1
        cdc_write 2, 0xFF               | DBC 0x07FF
        move.b  #0x07, s_cdc_data
        move.b  d1, s_cdc_data          | DACL, DACH
        lsr.w   #8, d1
        move.b  d1, s_cdc_data
        move.b  #0, s_cdc_data          | DTTRG
        rts

| check_sector: the sector at a2 should carry LBA d6 in its first long and
| (LBA x 7 + 2047) & 0xFF in its last byte; r_good counts it then. d6 moves on.
check_sector:
        move.l  (a2), (a4)+
        cmp.l   (a2), d6
        bne.s   1f
        move.w  d6, d0
        mulu.w  #7, d0
        add.w   #2047, d0
        cmp.b   2047(a2), d0
        bne.s   1f
        addq.w  #1, r_good
1:      addq.l  #1, d6
        rts
        .balign 2
sub_end:
