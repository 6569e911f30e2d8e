| Walks through traps, privilege violations, line A, CHK, TRAPV, ILLEGAL, the
| switch between user and supervisor stacks, and two address errors. Every
| handler appends a code (0x100 + its vector) and what it saw to the log at
| 0xFF0000; PCs are logged as offsets from the instruction expected there.
        .equ    log, 0xFF0000
        .text
        .long   0x00FFFE00, start
        .long   unexpected, on_address, on_illegal, unexpected, on_chk, on_trapv
        .long   on_privilege, unexpected, on_line_a
        .rept   21
        .long   unexpected
        .endr
        .long   unexpected, unexpected, unexpected, on_trap3
        .long   unexpected, on_trap5
        .rept   9
        .long   unexpected
        .endr
        .long   on_trap15

start:  lea     log, a5
        movea.l #0xFFF000, a0
        move.l  a0, usp
        trap    #3
        move.w  #0x0000, sr             | to user mode, A7 := USP
        trap    #5
priv_at:
        move.w  #0x2700, sr             | privileged: skipped by the handler
line_a_at:
        .word   0xA123
        moveq   #11, d0
        chk.w   #10, d0
chk_next:
        move.w  #2, ccr
        trapv
illegal_at:
        illegal
        trap    #15                     | comes back in supervisor mode
        move.l  sp, (a5)+
        move.l  usp, a1
        move.l  a1, (a5)+
        lea     0xFF1001, a0
        move.w  (a0), d0                | address error
        move.w  (a0), d0                | and again: RTE ended the first
        move.w  #0xD0E5, (a5)+
        stop    #0x2700

on_trap3:
        move.w  #0x123, (a5)+
        move.w  (sp), (a5)+
        rte
on_trap5:
        move.w  #0x125, (a5)+
        move.w  (sp), (a5)+
        move.l  sp, (a5)+
        move.l  usp, a0
        move.l  a0, (a5)+
        rte
on_privilege:
        move.w  #0x108, (a5)+
        move.l  2(sp), d1
        subi.l  #priv_at, d1
        move.w  d1, (a5)+
        addq.l  #4, 2(sp)
        rte
on_line_a:
        move.w  #0x10A, (a5)+
        move.l  2(sp), d1
        subi.l  #line_a_at, d1
        move.w  d1, (a5)+
        addq.l  #2, 2(sp)
        rte
on_chk:
        move.w  #0x106, (a5)+
        move.w  (sp), (a5)+
        move.l  2(sp), d1
        subi.l  #chk_next, d1
        move.w  d1, (a5)+
        rte
on_trapv:
        move.w  #0x107, (a5)+
        move.w  (sp), (a5)+
        rte
on_illegal:
        move.w  #0x104, (a5)+
        move.l  2(sp), d1
        subi.l  #illegal_at, d1
        move.w  d1, (a5)+
        addq.l  #2, 2(sp)
        rte
on_trap15:
        move.w  #0x12F, (a5)+
        move.w  #0x2000, (sp)
        rte
on_address:
        move.w  #0x103, (a5)+
        move.w  (sp), (a5)+             | status word
        move.l  2(sp), (a5)+            | access address
        move.w  6(sp), (a5)+            | opcode
        addq.l  #8, sp
        rte
unexpected:
        move.w  #0xBAD, (a5)+
        stop    #0x2700
