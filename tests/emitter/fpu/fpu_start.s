! The FPU test program. Entered in the console's default mode (FPSCR
! 0x00040001: PR and SZ clear), it runs the vector and mode instructions
! below, then switches to the double-precision default of gcc's SH-4 code
! (FPSCR 0x00080000, as a Linux process starts: rounding to nearest)
! and runs the compiled kernels, and finally runs the vector routine again
! with PR set, where functions take their resumable bodies.

	.section .text.start, "ax"
	.global	start
	.align	2
start:
	sts.l	pr, @-r15
	mov.l	vectors_address, r1
	jsr	@r1
	nop
	mov.l	fpscr_double, r0
	lds	r0, fpscr
	mov.l	kernels_address, r1
	jsr	@r1
	nop
	mov.l	vectors_address, r1
	jsr	@r1
	nop
	mov.l	fpscr_default, r0
	lds	r0, fpscr
	lds.l	@r15+, pr
	rts
	nop

	.align	2
vectors_address:	.long	vectors
kernels_address:	.long	run_kernels
fpscr_double:	.long	0x00080000
fpscr_default:	.long	0x00040001

! Vector and mode instructions. Its single FMOVs and arithmetic depend on
! the mode it is entered in: in the default-mode copy they need no tests.
	.text
	.align	2
	.global	vectors
vectors:
	mov.l	vector_data, r4
	mov.l	vector_out, r5
	mov.l	@r5, r6		! the round: 0 first, then 1
	mov	r6, r7
	add	#1, r7
	mov.l	r7, @r5
	shll8	r6
	add	r6, r5		! this round's 256-byte output area
	add	#4, r5
	! Load FV0 and FV4 (single moves, or pairs with SZ set by the caller).
	fmov.s	@r4+, fr0
	fmov.s	@r4+, fr1
	fmov.s	@r4+, fr2
	fmov.s	@r4+, fr3
	fmov.s	@r4+, fr4
	fmov.s	@r4+, fr5
	fmov.s	@r4+, fr6
	fmov.s	@r4+, fr7
	fipr	fv0, fv4
	fmov.s	fr7, @r5
	add	#4, r5
	fadd	fr1, fr0
	fmul	fr2, fr0
	fmov.s	fr0, @r5
	add	#4, r5
	fmov.s	fr0, @r5
	add	#4, r5
	! FSRRA, FSCA, FMAC.
	fmov.s	@r4+, fr8
	fsrra	fr8
	fmov.s	fr8, @r5
	add	#4, r5
	mov.l	angle, r0
	lds	r0, fpul
	fsca	fpul, dr10
	fmov.s	fr10, @r5
	add	#4, r5
	fmov.s	fr11, @r5
	add	#4, r5
	fmac	fr0, fr8, fr10
	fmov.s	fr10, @r5
	add	#4, r5
	! FTRV with a matrix in XF: load XF through FRCHG.
	frchg
	mov.l	matrix, r6
	fmov.s	@r6+, fr0
	fmov.s	@r6+, fr1
	fmov.s	@r6+, fr2
	fmov.s	@r6+, fr3
	fmov.s	@r6+, fr4
	fmov.s	@r6+, fr5
	fmov.s	@r6+, fr6
	fmov.s	@r6+, fr7
	fmov.s	@r6+, fr8
	fmov.s	@r6+, fr9
	fmov.s	@r6+, fr10
	fmov.s	@r6+, fr11
	fmov.s	@r6+, fr12
	fmov.s	@r6+, fr13
	fmov.s	@r6+, fr14
	fmov.s	@r6+, fr15
	frchg
	ftrv	xmtrx, fv4
	fmov.s	fr4, @r5
	add	#4, r5
	fmov.s	fr5, @r5
	add	#4, r5
	fmov.s	fr6, @r5
	add	#4, r5
	fmov.s	fr7, @r5
	add	#4, r5
	! FSCHG: pair moves between the banks, known to the default-mode copy.
	fschg
	fmov	dr4, xd0
	fmov	xd0, dr8
	fmov	dr6, @-r15
	fmov	@r15+, xd2
	fmov	xd2, dr12
	fschg
	fmov.s	fr8, @r5
	add	#4, r5
	fmov.s	fr9, @r5
	add	#4, r5
	fmov.s	fr12, @r5
	add	#4, r5
	fmov.s	fr13, @r5
	add	#4, r5
	! A load of FPSCR from memory: nothing is known after it.
	sts.l	fpscr, @-r15
	lds.l	@r15+, fpscr
	fmov.s	fr2, @r5
	add	#4, r5
	fcmp/gt	fr2, fr0
	movt	r0
	mov.l	r0, @r5
	add	#4, r5
	ftrc	fr0, fpul
	sts	fpul, r0
	mov.l	r0, @r5
	sts	fpscr, r0
	mov.l	r0, @(4, r5)
	rts
	nop

	.align	2
vector_data:	.long	data
vector_out:	.long	output
angle:	.long	0x00002000
matrix:	.long	matrix_data

	.data
	.align	2
data:	.float	1.5, -2.25, 3.0, 0.5, 4.0, 0.125, -1.0, 8.0, 6.25
matrix_data:
	.float	1.0, 0.5, 0.0, 2.0, -1.0, 3.0, 0.25, 0.0
	.float	0.0, 1.0, 4.0, -0.5, 2.0, 0.0, 1.0, 1.0
	.bss
	.align	2
	.global	output
output:	.space	4 + 2 * 256
