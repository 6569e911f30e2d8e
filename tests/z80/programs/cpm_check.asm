; A CP/M program of our own: six self-checks whose answers were worked out
; by hand, reported through the BDOS one character each ('.' or the number
; of the failed check), then "ok" or "failed".
bdos:   equ 5

        org 0x100
        ld hl,(6)               ; top of memory from the BDOS jump
        ld sp,hl
        ld de,title
        call print

; 1: DJNZ sums 100 + 99 + ... + 1 = 5050
        ld hl,0
        ld d,0
        ld b,100
sum:    ld e,b
        add hl,de
        djnz sum
        ld de,5050
        call same

; 2: BCD 19 + 28 = 47 without carry; 99 + 01 = 00 with carry
        ld a,0x19
        add a,0x28
        daa
        ld l,a
        ld a,0x99
        add a,0x01
        daa
        ld a,0
        rla
        ld h,a
        ld de,0x0147
        call same

; 3: shift-and-add multiply through CALL/RET: 200 * 91 = 18200
        ld h,200
        ld e,91
        call mul8
        ld de,18200
        call same

; 4: LDIR copies, CPIR finds the tenth byte: HL one past it, 6 bytes left
        ld hl,pattern
        ld de,buffer
        ld bc,16
        ldir
        ld hl,buffer
        ld bc,16
        ld a,(pattern+9)
        cpir
        ld de,buffer+10
        or a
        sbc hl,de
        add hl,bc
        ld de,6
        call same

; 5: bit operations on (IX+d), read back through (IY-d)
        ld ix,table
        ld (ix+3),0x5a
        set 7,(ix+3)            ; 0xda
        res 1,(ix+3)            ; 0xd8
        rlc (ix+3)              ; 0xb1, carry out
        ld h,0
        rl h
        ld iy,table+8
        ld l,(iy-5)
        ld a,(iy-8)
        add a,h
        ld h,a                  ; 0x11 + 1
        ld de,0x12b1
        call same

; 6: EX (SP),HL and POP AF / PUSH AF
        ld hl,0x1234
        push hl
        ld hl,0x5678
        ex (sp),hl
        pop de
        add hl,de               ; 0x1234 + 0x5678
        push hl
        pop af
        push af
        pop hl
        ld de,0x68ac
        call same

        ld de,passed
        ld a,(failed)
        or a
        jr z,report
        ld de,broken
report: call print
        jp 0


; Z set when HL = DE; then one check character.
same:   or a
        sbc hl,de
        ld e,'.'
        jr z,tally
        ld a,1
        ld (failed),a
        ld e,0                  ; replaced by the check's number below
tally:  ld hl,count
        inc (hl)
        ld a,e
        or a
        jr nz,show
        ld a,(hl)
        add a,'0'
        ld e,a
show:   ld c,2
        jp bdos

print:  ld c,9
        jp bdos

; HL = H * E
mul8:   ld d,0
        ld l,d
        ld b,8
mloop:  add hl,hl
        jr nc,mskip
        add hl,de
mskip:  djnz mloop
        ret

title:  db "quendel cpm check", 13, 10, "$"
passed: db 13, 10
        db "ok", 13, 10, "$"
broken: db 13, 10
        db "failed", 13, 10, "$"
pattern: db 0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87
        db 0x98, 0xa9, 0xba, 0xcb, 0xdc, 0xed, 0xfe, 0x0f
table:  db 0x11, 0x22, 0x33, 0x44
count:  db 0
failed: db 0
buffer: ds 16
