@ Process start-up of the ARM deliverables in place of newlib's crt0. The
@ kernel starts the process here with argc at the stack pointer, then the
@ argument pointers, a null, the environment pointers and a null. The set-up
@ (environment, init arrays) runs first, then main, then exit with its status.

	.syntax unified
	.arm
	.text
	.global	_start
	.type	_start, %function
_start:
	mov	fp, #0			@ the outermost frame
	mov	lr, #0
	ldr	r4, [sp]		@ argc
	add	r5, sp, #4		@ argv
	add	r6, r5, r4, lsl #2
	add	r6, r6, #4		@ envp, past argv's null
	bic	sp, sp, #7		@ calls need the EABI's 8-byte alignment
	mov	r0, r6
	bl	linux_eabi_setup	@ r4 to r6 survive the call
	mov	r0, r4
	mov	r1, r5
	mov	r2, r6
	bl	main
	bl	exit
	.size	_start, . - _start

	.section .note.GNU-stack, "", %progbits
