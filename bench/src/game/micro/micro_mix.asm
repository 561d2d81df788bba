; A program that never halts, mixing loads, ALU, CB operations, (IX+d), calls, LDIR and
; screen writes; interrupts stay off, so every frame runs it for the whole budget.
    org 0x8000
start:
    di
    ld ix,0xa000
    ld sp,0xff00
loop:
    ld b,16
inner:
    ld a,(ix+3)
    add a,b
    ld (ix+4),a
    inc (ix+5)
    rlc (ix+6)
    bit 3,a
    jr z,skip
    xor 0x55
skip:
    ld hl,0x4000
    ld e,b
    ld d,0
    add hl,de
    ld (hl),a
    call sub
    sla c
    srl d
    djnz inner
    ld hl,0xa100
    ld de,0xa200
    ld bc,64
    ldir
    ld hl,0x5800
    inc (hl)
    jp loop
sub:
    push bc
    ld c,a
    and 0x0f
    or c
    cp 0x80
    pop bc
    ret
