! A user program of the library kebio, in Fortran, linked with the library
! alone. Run in a directory holding in.bb, it writes the files that
! "kebio_c files" writes, through the Fortran twins (names ended with a
! NUL), and prints what the header and blackboard calls give.
program kebio_f
  implicit none
  real :: ys(5) = (/ 1.5, -2.0, 3.25, 0.0, 7.0 /)
  real :: x3(3) = (/ 0.5, 1.0, 4.0 /), y3(3) = (/ 10.0, -20.0, 30.0 /)
  character(len=9) :: t9
  character(len=17) :: t17
  character(len=12) :: t12
  integer :: nerr, lvalue

  call wkeb1('even.keb' // char(0), ys, 5, 2.0, 0.5, nerr)
  print '(a,i0)', 'wkeb1 even.keb: ', nerr

  call setkhv('KSTNM', 'STA01', nerr)
  call getkhv('kstnm', t9, nerr)
  print '(a,i0,3a,i0)', 'getkhv kstnm: ', nerr, ' [', t9(1:8), '] last ', ichar(t9(9:9))
  call setkhv('KEVNM', 'QUAKE OF THE DAY', nerr)
  call getkhv('KEVNM', t17, nerr)
  print '(a,i0,3a,i0)', 'getkhv KEVNM: ', nerr, ' [', t17(1:16), '] last ', ichar(t17(17:17))
  call getkhv('KEVNM', t9, nerr)
  print '(a,i0,3a,i0)', 'getkhv KEVNM: ', nerr, ' [', t9(1:8), '] last ', ichar(t9(9:9))
  call getihv('IFTYPE', t12, nerr)
  print '(a,i0,3a,i0)', 'getihv IFTYPE: ', nerr, ' [', t12(1:11), '] last ', ichar(t12(12:12))

  call setlhv('LPSPOL', 1, nerr)
  call getlhv('LPSPOL', lvalue, nerr)
  print '(a,i0,a,i0)', 'getlhv LPSPOL: ', nerr, ' ', lvalue
  call wkeb0('named.keb' // char(0), ys, ys, nerr)
  print '(a,i0)', 'wkeb0 named.keb: ', nerr

  call wkeb2('uneven.keb' // char(0), y3, 3, x3, nerr)
  print '(a,i0)', 'wkeb2 uneven.keb: ', nerr

  call readbbf('in.bb' // char(0), nerr)
  print '(a,i0)', 'readbbf in.bb: ', nerr
  call getbbv('beta', t12, nerr)
  print '(a,i0,3a,i0)', 'getbbv beta: ', nerr, ' [', t12(1:11), '] last ', ichar(t12(12:12))
  call getbbv('nosuch', t12, nerr)
  print '(a,i0,3a,i0)', 'getbbv nosuch: ', nerr, ' [', t12(1:9), '] last ', ichar(t12(10:10))
  ! Without its NUL the name ends with the text: nothing past it is read.
  call readbbf('in.bb', nerr)
  print '(a,i0)', 'readbbf in.bb without NUL: ', nerr
  call writebbf('copy.bb' // char(0), nerr)
  print '(a,i0)', 'writebbf copy.bb: ', nerr
end program kebio_f
