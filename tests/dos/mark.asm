; MARK: a small DOS program for the batch tests. It appends its command tail
; as DOS handed it (PSP 80h: the length, 81h: the bytes), between square
; brackets and followed by CR LF, to MARK.LOG in the current directory, and
; writes the same line to its standard output.
; With -DECODE it is ECODE instead: it ends with the return code written in
; decimal in its tail ("ECODE 3" returns 3), or, with no digit there, in the
; first bytes of its standard input; for IF ERRORLEVEL.
bits 16
org 100h

%ifdef ECODE
  mov si, 81h
  xor cx, cx
  mov cl, [80h]
  call number
  jnc .done
  mov ah, 3Fh            ; no digits in the tail: they come from standard input
  xor bx, bx
  mov cx, 8
  mov dx, 81h
  int 21h
  jc .done
  mov si, 81h
  mov cx, ax
  call number
.done:
  mov al, bl
  mov ah, 4Ch
  int 21h

; The decimal number in the CX bytes at SI, into BX; carry set when they
; hold no digit.
number:
  xor ax, ax
  xor bx, bx
  xor dx, dx
.next:
  jcxz .end
  mov al, [si]
  inc si
  dec cx
  cmp al, '0'
  jb .next
  cmp al, '9'
  ja .next
  sub al, '0'
  imul bx, bx, 10
  add bx, ax
  mov dl, 1
  jmp .next
.end:
  cmp dl, 1              ; carry when DL is 0
  ret
%else
  mov ax, 3D01h          ; open MARK.LOG for writing, or create it
  mov dx, log_name
  int 21h
  jnc .opened
  mov ah, 3Ch
  xor cx, cx
  mov dx, log_name
  int 21h
  jc .quit
.opened:
  mov bx, ax
  mov ax, 4202h          ; to its end
  xor cx, cx
  xor dx, dx
  int 21h
  call put_line
  mov ah, 3Eh
  int 21h
.quit:
  mov bx, 1              ; the same line on standard output
  call put_line
  mov ax, 4C00h
  int 21h

; "[", the tail, "]" and CR LF to the file handle in BX.
put_line:
  mov ah, 40h
  mov cx, 1
  mov dx, open_bracket
  int 21h
  mov ah, 40h
  xor cx, cx
  mov cl, [80h]
  mov dx, 81h
  int 21h
  mov ah, 40h
  mov cx, 3
  mov dx, close_bracket
  int 21h
  ret

log_name db 'MARK.LOG', 0
open_bracket db '['
close_bracket db ']', 13, 10
%endif
