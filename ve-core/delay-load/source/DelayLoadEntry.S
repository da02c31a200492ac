/* The first call of a delay-loaded function (x86_64 System V only, the one target the project
   builds for). The function's stub jumped through its slot to the function's thunk, which put its
   library's descriptor in r10 and the function's index in r11 (neither carries an argument) and
   jumped here. Every register that can carry an argument is kept while ve_delay_load_resolve
   (DelayLoad.cpp) loads the library and fills the slot; then the function itself is entered with
   the caller's arguments and return address, as if it had been called directly. */

	.text
	.globl ve_delay_load_enter
	.hidden ve_delay_load_enter
	.type ve_delay_load_enter, @function
ve_delay_load_enter:
	.cfi_startproc
	/* The caller's call left the stack 8 bytes off 16: the frame pointer's push aligns it. */
	pushq %rbp
	.cfi_def_cfa_offset 16
	.cfi_offset %rbp, -16
	movq %rsp, %rbp
	.cfi_def_cfa_register %rbp
	/* The six integer argument registers, rax (the vector register count of a varargs call) and
	   a word of padding, then xmm0-7: 192 bytes keep the stack aligned for the call and movaps. */
	subq $192, %rsp
	movq %rdi, 0(%rsp)
	movq %rsi, 8(%rsp)
	movq %rdx, 16(%rsp)
	movq %rcx, 24(%rsp)
	movq %r8, 32(%rsp)
	movq %r9, 40(%rsp)
	movq %rax, 48(%rsp)
	movaps %xmm0, 64(%rsp)
	movaps %xmm1, 80(%rsp)
	movaps %xmm2, 96(%rsp)
	movaps %xmm3, 112(%rsp)
	movaps %xmm4, 128(%rsp)
	movaps %xmm5, 144(%rsp)
	movaps %xmm6, 160(%rsp)
	movaps %xmm7, 176(%rsp)

	movq %r10, %rdi
	movl %r11d, %esi
	call ve_delay_load_resolve
	movq %rax, %r11

	movq 0(%rsp), %rdi
	movq 8(%rsp), %rsi
	movq 16(%rsp), %rdx
	movq 24(%rsp), %rcx
	movq 32(%rsp), %r8
	movq 40(%rsp), %r9
	movq 48(%rsp), %rax
	movaps 64(%rsp), %xmm0
	movaps 80(%rsp), %xmm1
	movaps 96(%rsp), %xmm2
	movaps 112(%rsp), %xmm3
	movaps 128(%rsp), %xmm4
	movaps 144(%rsp), %xmm5
	movaps 160(%rsp), %xmm6
	movaps 176(%rsp), %xmm7
	leave
	.cfi_def_cfa %rsp, 8
	.cfi_restore %rbp
	jmp *%r11
	.cfi_endproc
	.size ve_delay_load_enter, .-ve_delay_load_enter

	.section .note.GNU-stack,"",@progbits
