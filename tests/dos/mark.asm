; MARK: a small DOS program for the batch tests. It appends its command tail
; as DOS handed it (PSP 80h: the length, 81h: the bytes), between square
; brackets and followed by CR LF, to MARK.LOG in the current directory.
; With -DECODE it is ECODE instead: it ends with the return code written in
; decimal in its tail ("ECODE 3" returns 3), for IF ERRORLEVEL.
bits 16
org 100h

%ifdef ECODE
  xor ax, ax
  xor bx, bx
  mov si, 81h
  xor cx, cx
  mov cl, [80h]
.next:
  jcxz .done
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
  jmp .next
.done:
  mov al, bl
  mov ah, 4Ch
  int 21h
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
  mov ah, 3Eh
  int 21h
.quit:
  mov ax, 4C00h
  int 21h

log_name db 'MARK.LOG', 0
open_bracket db '['
close_bracket db ']', 13, 10
%endif
