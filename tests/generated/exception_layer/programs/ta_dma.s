! The TA DMA driver: two rings of eight transfer descriptors fed to the tile
! accelerator through channel 2 and Holly's CH2-DMA. Included by
! layer_program.s, which sets BASE to the section's link address.
!
! Descriptor (32 bytes): +0x00 ticket, +0x04 source, +0x0C destination,
! +0x14 length, +0x18 state (bits 0-1: 0 idle, 1 queued, 2 running; bit 2
! cycle steal, bit 3 ring 1, bit 4 source increment).

        .org    0x0C1C2CA0 - BASE
        .global ta_dma_init
ta_dma_init:
        mov.l   td_chcr2,r5
        mov.l   @r5,r3          ! read once; the value is not needed
        mov.l   td_sar2,r2
        mov     #0,r4
        mov.l   r4,@r2
        mov.l   td_dar2,r3
        mov.l   r4,@r3
        mov.l   td_dmatcr2,r1
        mov.l   r4,@r1
        mov.w   td_chcr2_init,r2
        mov.l   r2,@r5
        mov.l   td_dmaor,r2
        mov.l   td_dmaor_on,r0
        mov.l   r0,@r2
        mov.l   td_lmmode0,r3
        mov.l   r4,@r3
        mov.l   td_qacr0,r1
        mov     #0x10,r5        ! store queues to the tile accelerator
        mov.l   r5,@r1
        mov.l   td_qacr1,r2
        mov.l   r5,@r2
        mov.l   td_write0,r1
        mov.l   r4,@r1
        mov.l   td_write1,r1
        mov.l   r4,@r1
        mov.l   td_read0,r1
        mov.l   r4,@r1
        mov.l   td_read1,r1
        mov.l   r4,@r1
        mov.l   td_tickets,r1
        mov.l   r4,@r1
        mov     #7,r2
        mov.l   r2,@(12,r1)     ! current index
        mov     #1,r2
        mov.l   r2,@(16,r1)     ! current ring
        mov     #0,r5
        mov.w   td_ring_size,r6
        mov     #8,r0
        mov.l   td_rings,r1
td_init_states:
        mov     r5,r7
        add     r1,r7
        add     #32,r5
        mov.l   r4,@(24,r7)     ! ring 0: idle
        cmp/hs  r6,r5
        add     r6,r7
        bf/s    td_init_states
        mov.l   r0,@(24,r7)     ! ring 1: idle, ring bit
        rts
        nop

        .global ta_dma_reset
ta_dma_reset:
        mov.l   td_c2dst,r6
        mov     #0,r4
        mov.l   r4,@r6
        mov.l   td_softreset,r5
        mov     #1,r7
        mov.l   r7,@r5
        mov.l   r4,@r5
td_reset_wait:
        mov.l   @r6,r2
        tst     r2,r2
        bf      td_reset_wait
        mov.l   td_chcr2,r3
        mov     #-2,r2
        mov.l   @r3,r6
        and     r2,r6
        mov.l   r6,@r3          ! DE off
        mov.l   r7,@r5
        mov.l   r4,@r5
        mov.l   td_write0,r1
        mov.l   r4,@r1
        mov.l   td_write1,r1
        mov.l   r4,@r1
        mov.l   td_read0,r1
        mov.l   r4,@r1
        mov.l   td_read1,r1
        mov.l   r4,@r1
        mov.l   td_tickets,r1
        mov.l   r4,@r1
        mov     #7,r2
        mov.l   r2,@(12,r1)
        mov.l   r2,@(16,r1)
        mov     #8,r0
        mov.w   td_ring_size,r6
        mov.l   td_rings,r1
        mov     #0,r5
td_reset_states:
        mov     r5,r7
        add     r1,r7
        add     #32,r5
        mov.l   r4,@(24,r7)
        cmp/hs  r6,r5
        add     r6,r7
        bf/s    td_reset_states
        mov.l   r0,@(24,r7)
        rts
        mov     #0,r0
        .align  2
td_chcr2:       .long 0xFFA0002C
td_sar2:        .long 0xFFA00020
td_dar2:        .long 0xFFA00024
td_dmatcr2:     .long 0xFFA00028
td_dmaor:       .long 0xFFA00040
td_lmmode0:     .long 0xA05F6884
td_qacr0:       .long 0xFF000038
td_qacr1:       .long 0xFF00003C
td_write0:      .long 0x8C3A4038
td_write1:      .long 0x8C3A403C
td_read0:       .long 0x8C3A4044
td_read1:       .long 0x8C3A4048
td_tickets:     .long 0x8C3A4040
td_rings:       .long 0x8C3A3E38
td_c2dst:       .long 0xA05F6808
td_softreset:   .long 0xA05F8008
td_dmaor_on:    .long 0x00008201
td_chcr2_init:  .word 0x12C0
td_ring_size:   .word 0x0100

! R4 destination, R5 source, R6 length, R7 flags; the word at R15 is where
! the descriptor's address goes. R0: 0 taken, 0x100 ring full, 0x103 no
! length.
        .org    0x0C1C2DC0 - BASE
        .global ta_dma_submit
ta_dma_submit:
        mov.l   r14,@-r15
        mov.l   r13,@-r15
        mov.l   r12,@-r15
        mov.l   r11,@-r15
        mov.l   r10,@-r15
        mov.l   r9,@-r15
        add     #-8,r15         ! slot index, 4 * ring
        stc     sr,r0
        shlr2   r0
        shlr2   r0
        and     #15,r0
        mov     r0,r9           ! the caller's mask
        mov.l   ts_imask_clear,r3
        stc     sr,r0
        and     r3,r0
        or      #0xE0,r0
        ldc     r0,sr           ! IMASK 14: the end interrupt waits
        tst     r6,r6
        bf      ts_fill_start
        mov.l   ts_imask_clear,r2
        stc     sr,r1
        and     r2,r1
        mov     r9,r0
        and     #15,r0
        shll2   r0
        shll2   r0
        or      r0,r1
        ldc     r1,sr
        mov.w   ts_no_length,r0
        bra     ts_return
        nop
ts_fill_start:
        mov.l   ts_write0,r0
        mov     r5,r12
        mov.l   ts_rings,r11
        clrt
        mov     #8,r2
        and     r7,r2
        shlr    r2              ! 4 * ring
        mov     r2,r10
        shlr2   r10             ! ring
        mov.w   ts_ring_size,r14
        mov     r10,r5
        shll8   r5              ! 0x100 * ring
        mov.l   r2,@(4,r15)
        mov.l   @(r0,r2),r3     ! write index
        mov     r11,r0
        add     r5,r0
        mov     r3,r13
        shll2   r13
        shll2   r13
        mov.l   r3,@r15
        shll    r13             ! 32 * index
        add     r13,r0
        mov.l   @(24,r0),r0
        tst     #3,r0
        bf      ts_test_full
        mov     #31,r2
        tst     r2,r12
        bt      ts_align_length
        mov     #-32,r2
        add     #31,r12
        and     r2,r12
ts_align_length:
        mov     #31,r3
        tst     r3,r6
        bt      ts_fill
        mov     #-32,r3
        add     #31,r6
        and     r3,r6
ts_fill:
        mov.l   ts_tickets,r1
        mov     r11,r14
        add     r5,r14
        mov     r7,r0
        mov.l   @r1,r3
        add     r13,r14
        or      #1,r0           ! queued
        mov.l   r3,@r14
        mov.l   r12,@(4,r14)
        mov.l   r4,@(12,r14)
        mov.l   r6,@(20,r14)
        mov.l   r0,@(24,r14)
        mov.l   @(32,r15),r2
        mov.l   r14,@r2
        mov     #0,r14
        mov.l   @(4,r15),r4
        mov.l   ts_write0,r0
        add     r0,r4
        mov.l   @r4,r0
        add     #1,r0
        and     #7,r0
        mov.l   r0,@r4
        mov.l   @r1,r2
        add     #1,r2
        mov.l   r2,@r1
ts_test_full:
        mov.w   ts_ring_size,r3
        cmp/eq  r3,r14
        bf      ts_check_channel
        mov.l   ts_imask_clear,r2
        stc     sr,r1
        and     r2,r1
        mov     r9,r0
        shll2   r0
        shll2   r0
        or      r0,r1
        ldc     r1,sr
        bra     ts_result
        nop
        .align  2
ts_imask_clear: .long 0xFFFFFF0F
ts_write0:      .long 0x8C3A4038
ts_rings:       .long 0x8C3A3E38
ts_tickets:     .long 0x8C3A4040
ts_ring_size:   .word 0x0100
ts_no_length:   .word 0x0103
        .org    0x0C1C2EC0 - BASE
ts_check_channel:
        mov.l   ts_current_index,r1
        mov     r11,r4
        mov.l   ts_current_ring,r3
        mov.l   @r1,r2
        mov.l   @r3,r0
        shll2   r2
        shll2   r2
        shll    r2
        shll8   r0
        add     r4,r0
        add     r2,r0
        mov.l   @(24,r0),r0     ! the transfer started last
        tst     #3,r0
        bf      ts_mask_back
        mov     r4,r0
        add     r13,r0
        add     r5,r0
        mov.l   @(24,r0),r0
        and     #3,r0
        cmp/eq  #1,r0
        bf      ts_mask_back
        mov     r4,r7
        add     r13,r7
        add     r5,r7
        mov     #-4,r2
        mov.l   @(24,r7),r0
        and     r2,r0
        or      #2,r0           ! running
        mov.l   r0,@(24,r7)
        mov.l   ts_sar2,r0
        mov.l   @(4,r7),r3
        mov.l   r3,@r0
        mov.l   ts_dar2,r2
        mov.l   ts_ta_base,r3
        mov.l   @(12,r7),r1
        add     r3,r1
        shll    r1
        mov.l   r1,@r2
        mov.l   ts_dmatcr2,r1
        shlr2   r6
        shlr2   r6
        shlr    r6
        mov.l   r6,@r1
        mov.l   @(24,r7),r0
        mov.w   ts_cycle_steal,r4
        tst     #4,r0
        bf/s    ts_source_mode
        mov     r5,r0
        mov.w   ts_burst,r4
ts_source_mode:
        add     r13,r0
        add     r11,r0
        mov.l   @(24,r0),r0
        tst     #16,r0
        bt      ts_start
        mov.w   ts_increment,r2
        or      r2,r4
ts_start:
        mov.l   ts_chcr2,r1
        mov.l   r4,@r1
        mov     r11,r4
        add     r13,r4
        add     r5,r4
        mov.l   ts_c2dstat,r2
        mov.l   @(12,r4),r3
        mov.l   r3,@r2
        mov.l   ts_c2dlen,r3
        mov.l   @(20,r4),r0
        mov.l   r0,@r3
        mov.l   ts_c2dst,r0
        mov     #1,r1
        mov.l   r1,@r0
        mov.l   ts_read0,r3
        mov.l   ts_current_index,r1
        mov.l   @r15,r2
        mov.l   r2,@r1
        mov.l   ts_current_ring,r2
        mov.l   r10,@r2
        mov.l   @(4,r15),r2
        add     r3,r2
        mov.l   @r2,r0
        add     #1,r0
        and     #7,r0
        mov.l   r0,@r2
ts_mask_back:
        mov.l   ts_imask_clear_2,r2
        stc     sr,r3
        and     r2,r3
        mov     r9,r0
        shll2   r0
        shll2   r0
        or      r0,r3
        ldc     r3,sr
ts_result:
        mov     r14,r0
        nop
ts_return:
        add     #8,r15
        mov.l   @r15+,r9
        mov.l   @r15+,r10
        mov.l   @r15+,r11
        mov.l   @r15+,r12
        mov.l   @r15+,r13
        rts
        mov.l   @r15+,r14
        .align  2
ts_imask_clear_2: .long 0xFFFFFF0F
ts_current_index: .long 0x8C3A404C
ts_current_ring:  .long 0x8C3A4050
ts_sar2:        .long 0xFFA00020
ts_dar2:        .long 0xFFA00024
ts_ta_base:     .long 0xF0000000
ts_dmatcr2:     .long 0xFFA00028
ts_chcr2:       .long 0xFFA0002C
ts_c2dstat:     .long 0xA05F6800
ts_c2dlen:      .long 0xA05F6804
ts_c2dst:       .long 0xA05F6808
ts_read0:       .long 0x8C3A4044
ts_cycle_steal: .word 0x0241
ts_burst:       .word 0x02C1
ts_increment:   .word 0x1000

! Called when a transfer has ended: the one started last becomes idle and
! the next queued one starts, ring 0 first. R0: 1 started, 0 none queued.
        .org    0x0C1C2FE0 - BASE
        .global ta_dma_end
ta_dma_end:
        mov.l   te_current_index,r1
        mov.l   te_current_ring,r3
        mov.l   r14,@-r15
        mov     #2,r14
        mov.l   te_rings,r5
        mov.l   r13,@-r15
        mov     #1,r13
        mov.l   r12,@-r15
        mov     #3,r12
        mov.l   r11,@-r15
        mov.l   r10,@-r15
        mov.l   r9,@-r15
        mov     #-4,r9
        mov.l   r8,@-r15
        mov.l   @r1,r2
        mov.l   @r3,r0
        mov.w   te_cycle_steal,r8
        mov.l   te_read0,r10
        shll8   r0
        add     r5,r0
        shll2   r2
        shll2   r2
        shll    r2
        add     r2,r0
        mov.l   @(24,r0),r7
        and     r9,r7
        mov.l   r7,@(24,r0)     ! the finished transfer: idle
        mov     #0,r4
        mov     #0,r6
te_ring:
        mov     r4,r0
        shll2   r0
        mov.l   @(r0,r10),r7    ! read index
        mov     r7,r3
        shll2   r3
        shll2   r3
        shll    r3
        mov     r4,r0
        shll8   r0
        add     r5,r0
        add     r3,r0
        mov.l   @(24,r0),r0
        and     r12,r0
        cmp/eq  #1,r0
        bf      te_next_ring
        mov     r4,r12
        shll8   r12
        mov     r7,r11
        shll2   r11
        shll2   r11
        shll    r11
        mov     r5,r6
        add     r12,r6
        add     r11,r6
        mov.l   @(24,r6),r0
        and     r9,r0
        or      r14,r0          ! running
        mov.l   r0,@(24,r6)
        mov.l   te_sar2,r1
        mov.l   @(4,r6),r2
        mov.l   r2,@r1
        mov.l   te_dar2,r1
        mov.l   @(12,r6),r2
        mov.l   te_ta_base,r3
        add     r3,r2
        shll    r2
        mov.l   r2,@r1
        mov.l   te_dmatcr2,r1
        mov.l   @(20,r6),r2
        shlr2   r2
        shlr2   r2
        shlr    r2
        mov.l   r2,@r1
        mov.l   @(24,r6),r0
        tst     #4,r0
        bf/s    te_source_mode
        mov     r8,r14
        mov.w   te_burst,r14
te_source_mode:
        mov     r5,r0
        add     r12,r0
        add     r11,r0
        mov.l   @(24,r0),r0
        tst     #16,r0
        bt      te_start
        mov.w   te_increment,r1
        or      r1,r14
te_start:
        mov.l   te_chcr2,r1
        mov.l   r14,@r1
        mov.l   te_c2dstat,r1
        mov     r6,r2
        add     #12,r2
        mov.l   @r2,r2
        mov.l   r2,@r1
        mov.l   te_c2dlen,r1
        mov.l   @(20,r6),r2
        mov.l   r2,@r1
        mov.l   te_c2dst,r1
        mov.l   r13,@r1
        mov     r4,r0
        shll2   r0
        mov     r10,r5
        add     r0,r5
        mov.l   te_current_index,r1
        mov.l   r7,@r1
        mov.l   te_current_ring,r1
        mov.l   r4,@r1
        mov.l   @r5,r0
        add     #1,r0
        and     #7,r0
        mov.l   r0,@r5
        bra     te_return
        mov     r13,r6
        .align  2
te_current_index: .long 0x8C3A404C
te_current_ring:  .long 0x8C3A4050
te_rings:       .long 0x8C3A3E38
te_read0:       .long 0x8C3A4044
te_sar2:        .long 0xFFA00020
te_dar2:        .long 0xFFA00024
te_ta_base:     .long 0xF0000000
te_dmatcr2:     .long 0xFFA00028
te_chcr2:       .long 0xFFA0002C
te_c2dstat:     .long 0xA05F6800
te_c2dlen:      .long 0xA05F6804
te_c2dst:       .long 0xA05F6808
te_cycle_steal: .word 0x0241
te_burst:       .word 0x02C1
te_increment:   .word 0x1000
        .org    0x0C1C3100 - BASE
te_next_ring:
        add     #1,r4
        cmp/hs  r14,r4
        bf      te_ring
te_return:
        mov.l   @r15+,r8
        mov.l   @r15+,r9
        mov.l   @r15+,r10
        mov.l   @r15+,r11
        mov.l   @r15+,r12
        mov.l   @r15+,r13
        mov     r6,r0
        rts
        mov.l   @r15+,r14

! R4 a ticket. R0: 0 while a descriptor holding it is queued or running,
! 1 otherwise.
        .global ta_dma_ticket
ta_dma_ticket:
        mov.l   r14,@-r15
        mov.l   r12,@-r15
        mov.l   r11,@-r15
        mov.l   r10,@-r15
        mov     #8,r10
        mov.l   r9,@-r15
        mov     #0,r9
        mov.l   r8,@-r15
        nop
        nop
        nop
        nop
        mov.w   tq_ring_size,r14
        mov.l   tq_rings,r7
        mov.l   tq_rings_end,r8
        clrt
        mov     #3,r11
        mov.l   tq_rings,r12
tq_ring:
        mov     r12,r6
        mov     r7,r5
        mov     r9,r0
tq_descriptor:
        mov.l   @r6,r2
        cmp/eq  r4,r2
        bf      tq_next
        mov.l   @(24,r5),r1
        tst     r11,r1
        bt      tq_next
        bra     tq_return
        mov     #0,r0
tq_next:
        add     #1,r0
        cmp/hs  r10,r0
        add     #32,r5
        bf/s    tq_descriptor
        add     #32,r6
        add     r14,r7
        cmp/hs  r8,r7
        bf/s    tq_ring
        add     r14,r12
        mov     #1,r0
tq_return:
        mov.l   @r15+,r8
        mov.l   @r15+,r9
        mov.l   @r15+,r10
        mov.l   @r15+,r11
        mov.l   @r15+,r12
        rts
        mov.l   @r15+,r14
        .align  2
tq_rings:       .long 0x8C3A3E38
tq_rings_end:   .long 0x8C3A4038
tq_ring_size:   .word 0x0100
