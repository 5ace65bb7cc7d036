! The exception and interrupt layer: the vector installer, the two stub
! templates it copies below the load address, the two dispatchers, the
! default handler and an empty routine. Included by layer_program.s, which
! sets BASE to the section's link address.
!
! Handler table: VBR + 0x200 + ((code - 0x200) >> 3), arithmetic shift.
! Frame (57 words, highest first): SSR, SPC, PR, GBR, VBR, MACH, MACL,
! R14..R0, SR, FPUL, FPSCR, FR15..FR0 of bank 0, FR15..FR0 of bank 1.

        .org    0x0C1CB9A4 - BASE
        .global install_vectors
! R4: mode word (0x80000000 selects the dispatcher with its own stack),
! R5: top of the exception stack. Keeps R8-R15.
install_vectors:
        mov.l   r14,@-r15
        stc     sr,r0
        shlr2   r0
        shlr2   r0
        and     #15,r0
        mov.l   r0,@-r15        ! the mask in force, restored at the end
        mov.l   iv_imask_clear,r3
        stc     sr,r0
        and     r3,r0
        or      #0xF0,r0
        ldc     r0,sr           ! IMASK 15 while the vectors change
        mov.w   iv_ccr_ici,r2
        mov.l   iv_ccr,r3
        mov.l   @r3,r1
        or      r2,r1
        mov.l   iv_int_handler_word,r7
        mov.l   r1,@r3          ! invalidate the instruction cache
        mov     #1,r1
        rotr    r1
        cmp/eq  r1,r4
        bf/s    iv_choose_a
        mov     #0,r6
        ! Mode 0x80000000: dispatcher B and the exception stack.
        mov.l   iv_gen_handler_word,r0
        mov.l   iv_nesting,r2
        mov.l   iv_exc_stack,r3
        mov.l   iv_dispatcher_b,r4
        mov.l   r4,@r0
        mov.l   r4,@r7
        mov.l   r6,@r2
        bra     iv_copy_100
        mov.l   r5,@r3
iv_choose_a:
        mov.l   iv_gen_handler_word,r0
        mov.l   iv_nesting,r2
        mov.l   iv_exc_stack,r3
        mov.l   iv_dispatcher_a,r4
        mov.l   r4,@r0
        mov.l   r4,@r7
        mov.l   r6,@r2
        mov.l   r6,@r3
iv_copy_100:
        ! The general-exception stub and the word after it to VBR + 0x100.
        mov.l   iv_gen_stub,r4
        stc     vbr,r14
        mov.w   iv_off_100,r1
        bra     iv_test_100
        add     r1,r14
iv_loop_100:
        mov.l   @r4+,r2
        mov.l   r2,@r14
        add     #4,r14
iv_test_100:
        mov.l   iv_int_stub,r1
        cmp/hs  r4,r1
        bt      iv_loop_100
        stc     vbr,r1
        mov.w   iv_cache_400,r3
        sub     r1,r14
        mov     r1,r4
        add     r3,r4
        mov     r14,r5
        mov.w   iv_off_100,r2
        bra     iv_cache_100
        sub     r2,r5
        .align  2
iv_imask_clear:         .long 0xFFFFFF0F
iv_ccr:                 .long 0xFF00001C
iv_int_handler_word:    .long 0x8C1CBBA8
iv_gen_handler_word:    .long 0x8C1CBB74
iv_nesting:             .long 0x8C1CBE84
iv_exc_stack:           .long 0x8C1CBE7C
iv_dispatcher_b:        .long 0x8C1CBCF8
iv_dispatcher_a:        .long 0x8C1CBBAC
iv_gen_stub:            .long 0x8C1CBB44
iv_int_stub:            .long 0x8C1CBB78
iv_ccr_ici:             .word 0x0800
iv_off_100:             .word 0x0100
iv_cache_400:           .word 0x0400
        .align  2
iv_cache_100:
        ! Write back the lines the copy touched.
        shlr2   r5
        shlr2   r5
        shlr    r5
        add     #1,r5
iv_cache_loop_100:
        ocbwb   @r4
        dt      r5
        bf/s    iv_cache_loop_100
        add     #32,r4
        ! The general-exception stub again, to VBR + 0x400.
        mov.l   iv_gen_stub_2,r4
        stc     vbr,r14
        mov.w   iv_off_400,r1
        bra     iv_test_400
        add     r1,r14
iv_loop_400:
        mov.l   @r4+,r2
        mov.l   r2,@r14
        add     #4,r14
iv_test_400:
        mov.l   iv_int_stub_2,r1
        cmp/hs  r4,r1
        bt      iv_loop_400
        stc     vbr,r1
        mov.w   iv_cache_1000,r3
        sub     r1,r14
        mov     r1,r4
        add     r3,r4
        mov     r14,r5
        mov.w   iv_off_400,r2
        bra     iv_cache_400_pass
        sub     r2,r5
        .align  2
iv_gen_stub_2:          .long 0x8C1CBB44
iv_int_stub_2:          .long 0x8C1CBB78
iv_off_400:             .word 0x0400
iv_cache_1000:          .word 0x1000
                        .long 0
        .align  2
iv_cache_400_pass:
        shlr2   r5
        shlr2   r5
        shlr    r5
        add     #1,r5
iv_cache_loop_400:
        ocbwb   @r4
        dt      r5
        bf/s    iv_cache_loop_400
        add     #32,r4
        ! The interrupt stub and the word after it to VBR + 0x600.
        mov.l   iv_int_stub_3,r4
        stc     vbr,r14
        mov.w   iv_off_600,r1
        bra     iv_test_600
        add     r1,r14
iv_loop_600:
        mov.l   @r4+,r2
        mov.l   r2,@r14
        add     #4,r14
iv_test_600:
        mov.l   iv_stub_end,r1
        cmp/hs  r4,r1
        bt      iv_loop_600
        stc     vbr,r1
        mov.w   iv_cache_1800,r3
        sub     r1,r14
        mov     r1,r4
        add     r3,r4
        mov     r14,r5
        mov.w   iv_off_600,r2
        bra     iv_cache_600
        sub     r2,r5
        .align  2
iv_int_stub_3:          .long 0x8C1CBB78
iv_stub_end:            .long 0x8C1CBBAC
iv_off_600:             .word 0x0600
iv_cache_1800:          .word 0x1800
                        .long 0
        .align  2
iv_cache_600:
        shlr2   r5
        shlr2   r5
        shlr    r5
        add     #1,r5
iv_cache_loop_600:
        ocbwb   @r4
        dt      r5
        bf/s    iv_cache_loop_600
        add     #32,r4
        ! The saved mask back, then every slot from 0x040 to 0x800 gets the
        ! default handler.
        mov.l   @r15,r1
        shll2   r1
        shll2   r1
        extu.b  r1,r1
        stc     sr,r0
        mov.l   iv_imask_clear_2,r3
        and     r3,r0
        or      r1,r0
        ldc     r0,sr
        mov.w   iv_first_slot,r4
        mov.w   iv_table_base,r5
        mov.w   iv_last_slot,r6
        mov.l   iv_default_handler,r7
iv_table_loop:
        mov     r4,r2
        shar    r2
        shar    r2
        shar    r2
        stc     vbr,r3
        add     r2,r3
        add     r5,r3
        add     #32,r4
        cmp/ge  r6,r4
        mov.l   r7,@r3
        bf      iv_table_loop
        mov.l   da_bl_clear,r1
        stc     sr,r0
        bra     iv_unblock
        and     r1,r0
        .align  2
iv_imask_clear_2:       .long 0xFFFFFF0F
iv_default_handler:     .long 0x8C1CBE8C
iv_unblock:
        ldc     r0,sr           ! BL clear
        nop
        bra     iv_return
        nop
        .align  2
iv_first_slot:          .word 0xFE40    ! code 0x040 - 0x200
iv_table_base:          .word 0x0200
iv_last_slot:           .word 0x0620    ! past code 0x800
        .align  2
iv_return:
        add     #4,r15
        rts
        mov.l   @r15+,r14

! The stub templates. Five idle instructions, then the stub's work from
! +0x0A; +0x28 holds the current-code word's address, +0x2C the R0 save
! word and +0x30 the dispatcher entry the installer chooses.
        .org    0x0C1CBB44 - BASE
general_stub:
        nop
        nop
        nop
        nop
        nop
        .global general_stub_work
general_stub_work:
        mov.l   r1,@-r15
        mov     r0,r1
        mova    gs_save,r0
        mov.l   r1,@r0
        mov     #-1,r1
        shll8   r1
        shll8   r1
        shll8   r1
        add     #0x24,r1        ! EXPEVT
        mov.l   @r1,r1
        mov.l   gs_code_word,r0
        mov.l   r1,@r0
        mov.l   gs_handler,r1
        jmp     @r1
        mov.l   gs_save,r0
gs_code_word:   .long 0x8C1CBE80
gs_save:        .long 0
gs_handler:     .long 0x8C1CBBAC

interrupt_stub:
        nop
        nop
        nop
        nop
        nop
        .global interrupt_stub_work
interrupt_stub_work:
        mov.l   r1,@-r15
        mov     r0,r1
        mova    is_save,r0
        mov.l   r1,@r0
        mov     #-1,r1
        shll8   r1
        shll8   r1
        shll8   r1
        add     #0x28,r1        ! INTEVT
        mov.l   @r1,r1
        mov.l   is_code_word,r0
        mov.l   r1,@r0
        mov.l   is_handler,r1
        jmp     @r1
        mov.l   is_save,r0
is_code_word:   .long 0x8C1CBE80
is_save:        .long 0
is_handler:     .long 0x8C1CBBAC

! Dispatcher A: the frame goes below the interrupted R15.
        .global dispatcher_a
dispatcher_a:
        mov.l   @r15,r1         ! the R1 the stub pushed
        add     #4,r15
        stc.l   ssr,@-r15       ! ...and SSR in its place
        stc.l   spc,@-r15
        sts.l   pr,@-r15
        stc.l   gbr,@-r15
        stc.l   vbr,@-r15
        sts.l   mach,@-r15
        sts.l   macl,@-r15
        mov.l   r14,@-r15
        mov.l   r13,@-r15
        mov.l   r12,@-r15
        mov.l   r11,@-r15
        mov.l   r10,@-r15
        mov.l   r9,@-r15
        mov.l   r8,@-r15
        mov.l   r7,@-r15
        mov.l   r6,@-r15
        mov.l   r5,@-r15
        mov.l   r4,@-r15
        mov.l   r3,@-r15
        mov.l   r2,@-r15
        mov.l   r1,@-r15
        mov.l   r0,@-r15
        stc.l   sr,@-r15
        sts.l   fpul,@-r15
        sts.l   fpscr,@-r15
        mov.l   da_fpscr,r0
        lds     r0,fpscr        ! bank 0 in FR, single precision
        mov     #0,r0
        lds     r0,fpul
        fmov.s  fr15,@-r15
        fmov.s  fr14,@-r15
        fmov.s  fr13,@-r15
        fmov.s  fr12,@-r15
        fmov.s  fr11,@-r15
        fmov.s  fr10,@-r15
        fmov.s  fr9,@-r15
        fmov.s  fr8,@-r15
        fmov.s  fr7,@-r15
        fmov.s  fr6,@-r15
        fmov.s  fr5,@-r15
        fmov.s  fr4,@-r15
        fmov.s  fr3,@-r15
        fmov.s  fr2,@-r15
        fmov.s  fr1,@-r15
        fmov.s  fr0,@-r15
        frchg
        fmov.s  fr15,@-r15
        fmov.s  fr14,@-r15
        fmov.s  fr13,@-r15
        fmov.s  fr12,@-r15
        fmov.s  fr11,@-r15
        fmov.s  fr10,@-r15
        fmov.s  fr9,@-r15
        fmov.s  fr8,@-r15
        fmov.s  fr7,@-r15
        fmov.s  fr6,@-r15
        fmov.s  fr5,@-r15
        fmov.s  fr4,@-r15
        fmov.s  fr3,@-r15
        fmov.s  fr2,@-r15
        fmov.s  fr1,@-r15
        fmov.s  fr0,@-r15
        frchg
        mov.l   da_bl_clear,r1
        stc     sr,r0
        and     r1,r0
        or      #0xF0,r0
        ldc     r0,sr           ! BL clear, IMASK 15
        mov     #-2,r3
        shll8   r3              ! 0xFFFFFE00
        mov.l   da_code_word,r4
        stc     vbr,r0
        mov     r0,r14
        mov.l   @r4,r4
        mov     #2,r0
        shll8   r0              ! 0x200
        mov     r4,r2
        add     r3,r2
        shar    r2
        shar    r2
        shar    r2
        add     r2,r14
        mov.l   @(r0,r14),r14   ! the handler of this code
        tst     r14,r14
        bt      da_restore_fpu
        jsr     @r14
        nop
        stc     sr,r1
        mov.l   da_bl_set,r0
        or      r0,r1
        ldc     r1,sr
da_restore_fpu:
        mov.l   el_fpscr_dn,r1
        mov     #1,r0
        add     r1,r0           ! DN, round toward zero
        lds     r0,fpscr
        mov     #0,r0
        lds     r0,fpul
        frchg
        fmov.s  @r15+,fr0
        fmov.s  @r15+,fr1
        fmov.s  @r15+,fr2
        fmov.s  @r15+,fr3
        fmov.s  @r15+,fr4
        fmov.s  @r15+,fr5
        fmov.s  @r15+,fr6
        fmov.s  @r15+,fr7
        fmov.s  @r15+,fr8
        fmov.s  @r15+,fr9
        fmov.s  @r15+,fr10
        fmov.s  @r15+,fr11
        fmov.s  @r15+,fr12
        fmov.s  @r15+,fr13
        fmov.s  @r15+,fr14
        fmov.s  @r15+,fr15
        frchg
        fmov.s  @r15+,fr0
        fmov.s  @r15+,fr1
        fmov.s  @r15+,fr2
        fmov.s  @r15+,fr3
        fmov.s  @r15+,fr4
        fmov.s  @r15+,fr5
        fmov.s  @r15+,fr6
        fmov.s  @r15+,fr7
        fmov.s  @r15+,fr8
        fmov.s  @r15+,fr9
        fmov.s  @r15+,fr10
        fmov.s  @r15+,fr11
        fmov.s  @r15+,fr12
        fmov.s  @r15+,fr13
        fmov.s  @r15+,fr14
        fmov.s  @r15+,fr15
        lds.l   @r15+,fpscr
        lds.l   @r15+,fpul
        ldc.l   @r15+,sr
        mov.l   @r15+,r0
        mov.l   @r15+,r1
        mov.l   @r15+,r2
        mov.l   @r15+,r3
        mov.l   @r15+,r4
        mov.l   @r15+,r5
        mov.l   @r15+,r6
        mov.l   @r15+,r7
        mov.l   @r15+,r8
        mov.l   @r15+,r9
        mov.l   @r15+,r10
        mov.l   @r15+,r11
        mov.l   @r15+,r12
        mov.l   @r15+,r13
        mov.l   @r15+,r14
        lds.l   @r15+,macl
        lds.l   @r15+,mach
        ldc.l   @r15+,vbr
        ldc.l   @r15+,gbr
        lds.l   @r15+,pr
        ldc.l   @r15+,spc
        ldc.l   @r15+,ssr
        rte
        nop
        .align  2
da_fpscr:       .long 0x00040001
da_bl_clear:    .long 0xEFFFFFFF
da_code_word:   .long 0x8C1CBE80

! Dispatcher B: counts its nesting; the outermost level moves R15 to the
! exception stack and back.
        .org    0x0C1CBCF8 - BASE
        .global dispatcher_b
dispatcher_b:
        mov     r0,r1
        mova    db_save,r0
        mov.l   r1,@r0
        mova    db_nesting,r0
        mov.l   @r0,r1
        add     #1,r1
        mov.l   r1,@r0
        mova    db_save,r0
        dt      r1              ! T: the outermost level
        mov.l   @r0,r0
        bf/s    db_frame
        mov.l   @r15+,r1
        mov.l   r0,@-r15
        mova    db_task_stack,r0
        add     #4,r15
        mov.l   r15,@r0
        add     #-4,r15
        mov.l   @r15+,r0
        mov.l   db_exc_stack,r15
db_frame:
        stc.l   ssr,@-r15
        stc.l   spc,@-r15
        sts.l   pr,@-r15
        stc.l   gbr,@-r15
        stc.l   vbr,@-r15
        sts.l   mach,@-r15
        sts.l   macl,@-r15
        mov.l   r14,@-r15
        mov.l   r13,@-r15
        mov.l   r12,@-r15
        mov.l   r11,@-r15
        mov.l   r10,@-r15
        mov.l   r9,@-r15
        mov.l   r8,@-r15
        mov.l   r7,@-r15
        mov.l   r6,@-r15
        mov.l   r5,@-r15
        mov.l   r4,@-r15
        mov.l   r3,@-r15
        mov.l   r2,@-r15
        mov.l   r1,@-r15
        mov.l   r0,@-r15
        stc.l   sr,@-r15
        sts.l   fpul,@-r15
        sts.l   fpscr,@-r15
        mov.l   db_fpscr,r0
        lds     r0,fpscr
        mov     #0,r0
        lds     r0,fpul
        fmov.s  fr15,@-r15
        fmov.s  fr14,@-r15
        fmov.s  fr13,@-r15
        fmov.s  fr12,@-r15
        fmov.s  fr11,@-r15
        fmov.s  fr10,@-r15
        fmov.s  fr9,@-r15
        fmov.s  fr8,@-r15
        fmov.s  fr7,@-r15
        fmov.s  fr6,@-r15
        fmov.s  fr5,@-r15
        fmov.s  fr4,@-r15
        fmov.s  fr3,@-r15
        fmov.s  fr2,@-r15
        fmov.s  fr1,@-r15
        fmov.s  fr0,@-r15
        frchg
        fmov.s  fr15,@-r15
        fmov.s  fr14,@-r15
        fmov.s  fr13,@-r15
        fmov.s  fr12,@-r15
        fmov.s  fr11,@-r15
        fmov.s  fr10,@-r15
        fmov.s  fr9,@-r15
        fmov.s  fr8,@-r15
        fmov.s  fr7,@-r15
        fmov.s  fr6,@-r15
        fmov.s  fr5,@-r15
        fmov.s  fr4,@-r15
        fmov.s  fr3,@-r15
        fmov.s  fr2,@-r15
        fmov.s  fr1,@-r15
        fmov.s  fr0,@-r15
        frchg
        mov.l   db_bl_clear,r1
        stc     sr,r0
        and     r1,r0
        or      #0xF0,r0
        ldc     r0,sr
        mov     #-2,r3
        shll8   r3
        mova    db_code,r0
        mov     r0,r4
        stc     vbr,r0
        mov     r0,r14
        mov.l   @r4,r4
        mov     #2,r0
        shll8   r0
        mov     r4,r2
        add     r3,r2
        shar    r2
        shar    r2
        shar    r2
        add     r2,r14
        mov.l   @(r0,r14),r14
        tst     r14,r14
        bt      db_unwind
        jsr     @r14
        nop
db_unwind:
        stc     sr,r1
        mov.l   db_bl_rb_set,r0
        or      r0,r1
        ldc     r1,sr           ! back to the exception bank if the handler left it
        mova    db_nesting,r0
        mov.l   @r0,r1
        add     #-1,r1
        mov.l   r1,@r0
        tst     r1,r1           ! T: the outermost level ends
        mov.l   el_fpscr_dn,r1
        mov     #1,r0
        add     r1,r0           ! DN, round toward zero
        lds     r0,fpscr
        mov     #0,r0
        lds     r0,fpul
        frchg
        fmov.s  @r15+,fr0
        fmov.s  @r15+,fr1
        fmov.s  @r15+,fr2
        fmov.s  @r15+,fr3
        fmov.s  @r15+,fr4
        fmov.s  @r15+,fr5
        fmov.s  @r15+,fr6
        fmov.s  @r15+,fr7
        fmov.s  @r15+,fr8
        fmov.s  @r15+,fr9
        fmov.s  @r15+,fr10
        fmov.s  @r15+,fr11
        fmov.s  @r15+,fr12
        fmov.s  @r15+,fr13
        fmov.s  @r15+,fr14
        fmov.s  @r15+,fr15
        frchg
        fmov.s  @r15+,fr0
        fmov.s  @r15+,fr1
        fmov.s  @r15+,fr2
        fmov.s  @r15+,fr3
        fmov.s  @r15+,fr4
        fmov.s  @r15+,fr5
        fmov.s  @r15+,fr6
        fmov.s  @r15+,fr7
        fmov.s  @r15+,fr8
        fmov.s  @r15+,fr9
        fmov.s  @r15+,fr10
        fmov.s  @r15+,fr11
        fmov.s  @r15+,fr12
        fmov.s  @r15+,fr13
        fmov.s  @r15+,fr14
        fmov.s  @r15+,fr15
        lds.l   @r15+,fpscr
        lds.l   @r15+,fpul
        mov.l   @r15+,r4        ! the frame's SR: the RTE takes SSR
        mov.l   @r15+,r0
        mov.l   @r15+,r1
        mov.l   @r15+,r2
        mov.l   @r15+,r3
        mov.l   @r15+,r4
        mov.l   @r15+,r5
        mov.l   @r15+,r6
        mov.l   @r15+,r7
        mov.l   @r15+,r8
        mov.l   @r15+,r9
        mov.l   @r15+,r10
        mov.l   @r15+,r11
        mov.l   @r15+,r12
        mov.l   @r15+,r13
        mov.l   @r15+,r14
        lds.l   @r15+,macl
        lds.l   @r15+,mach
        ldc.l   @r15+,vbr
        ldc.l   @r15+,gbr
        lds.l   @r15+,pr
        ldc.l   @r15+,spc
        ldc.l   @r15+,ssr
        bf      db_return
        mov.l   db_task_stack,r15
db_return:
        rte
        nop
        .align  2
db_fpscr:       .long 0x00040001
db_bl_clear:    .long 0xEFFFFFFF
db_bl_rb_set:   .long 0x30000000

! The layer's words.
        .org    0x0C1CBE78 - BASE
db_task_stack:  .long 0         ! R15 of the interrupted task
db_exc_stack:   .long 0         ! top of the exception stack, 0 for none
db_code:        .long 0         ! EXPEVT or INTEVT being dispatched
db_nesting:     .long 0
db_save:        .long 0

! The default handler: leaves the dispatcher's frame and hands the
! exception on to 0xAC000010 with the registers of exception entry.
        .global default_handler
default_handler:
        stc     sr,r1
        mov.l   dh_bl_rb_set,r0
        or      r0,r1
        ldc     r1,sr
        mov.l   dh_exc_stack,r0
        mov.l   @r0,r0
        cmp/eq  #0,r0
        bt/s    dh_restore
        clrt
        mov.l   dh_nesting,r0
        mov.l   @r0,r1
        add     #-1,r1
        mov.l   r1,@r0
        tst     r1,r1
dh_restore:
        mov.l   el_fpscr_dn,r1
        mov     #1,r0
        add     r1,r0           ! DN, round toward zero
        lds     r0,fpscr
        mov     #0,r0
        lds     r0,fpul
        frchg
        fmov.s  @r15+,fr0
        fmov.s  @r15+,fr1
        fmov.s  @r15+,fr2
        fmov.s  @r15+,fr3
        fmov.s  @r15+,fr4
        fmov.s  @r15+,fr5
        fmov.s  @r15+,fr6
        fmov.s  @r15+,fr7
        fmov.s  @r15+,fr8
        fmov.s  @r15+,fr9
        fmov.s  @r15+,fr10
        fmov.s  @r15+,fr11
        fmov.s  @r15+,fr12
        fmov.s  @r15+,fr13
        fmov.s  @r15+,fr14
        fmov.s  @r15+,fr15
        frchg
        fmov.s  @r15+,fr0
        fmov.s  @r15+,fr1
        fmov.s  @r15+,fr2
        fmov.s  @r15+,fr3
        fmov.s  @r15+,fr4
        fmov.s  @r15+,fr5
        fmov.s  @r15+,fr6
        fmov.s  @r15+,fr7
        fmov.s  @r15+,fr8
        fmov.s  @r15+,fr9
        fmov.s  @r15+,fr10
        fmov.s  @r15+,fr11
        fmov.s  @r15+,fr12
        fmov.s  @r15+,fr13
        fmov.s  @r15+,fr14
        fmov.s  @r15+,fr15
        lds.l   @r15+,fpscr
        lds.l   @r15+,fpul
        mov.l   @r15+,r4
        mov.l   @r15+,r0
        mov.l   @r15+,r1
        mov.l   @r15+,r2
        mov.l   @r15+,r3
        mov.l   @r15+,r4
        mov.l   @r15+,r5
        mov.l   @r15+,r6
        mov.l   @r15+,r7
        mov.l   @r15+,r8
        mov.l   @r15+,r9
        mov.l   @r15+,r10
        mov.l   @r15+,r11
        mov.l   @r15+,r12
        mov.l   @r15+,r13
        mov.l   @r15+,r14
        lds.l   @r15+,macl
        lds.l   @r15+,mach
        ldc.l   @r15+,vbr
        ldc.l   @r15+,gbr
        lds.l   @r15+,pr
        ldc.l   @r15+,spc
        ldc.l   @r15+,ssr
        bf      dh_pass_on
        mov.l   dh_task_stack,r15
        mov.l   @r15,r15
dh_pass_on:
        mov.l   r0,@-r15
        mov     #-84,r0         ! 0xAC000010
        shll16  r0
        shll8   r0
        add     #16,r0
        jmp     @r0
        mov.l   @r15+,r0
        .align  2
dh_bl_rb_set:   .long 0x30000000
dh_exc_stack:   .long 0x8C1CBE7C
dh_nesting:     .long 0x8C1CBE84
dh_task_stack:  .long 0x8C1CBE78

        .org    0x0C1CBF50 - BASE
        .global empty_routine
empty_routine:
        rts
        nop
        .align  2
da_bl_set:      .long 0x10000000
el_fpscr_dn:    .long 0x00040000
