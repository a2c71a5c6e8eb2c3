! A user program of the library kebio, in Fortran, linked with the library
! alone. Run in a directory holding in.bb, it writes the files that
! "kebio_c files" writes, through the Fortran twins (names ended with a
! NUL), and prints what the header and blackboard calls give. Then it makes
! old.dat (which the directory may hold) and new.dat with the opener,
! writes a line into each through its descriptor, closes old.dat and ends
! with new.dat open.
program kebio_f
  use, intrinsic :: iso_c_binding, only: c_int, c_size_t, c_long, c_char
  implicit none
  interface
    function c_write(fd, buf, n) bind(C, name='write')
      import :: c_int, c_size_t, c_long, c_char
      integer(c_int), value :: fd
      character(kind=c_char) :: buf(*)
      integer(c_size_t), value :: n
      integer(c_long) :: c_write
    end function c_write
    function c_close(fd) bind(C, name='close')
      import :: c_int
      integer(c_int), value :: fd
      integer(c_int) :: c_close
    end function c_close
  end interface
  real :: ys(5) = (/ 1.5, -2.0, 3.25, 0.0, 7.0 /)
  real :: x3(3) = (/ 0.5, 1.0, 4.0 /), y3(3) = (/ 10.0, -20.0, 30.0 /)
  character(len=9) :: t9
  character(len=17) :: t17
  character(len=12) :: t12
  integer :: nerr, lvalue, handle, status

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

  call zopenc(handle, 'old.dat', 1, 0, status)
  print '(a,i0)', 'zopenc old.dat: ', status
  if (c_write(-handle, 'NEW old.dat' // char(10), 12_c_size_t) /= 12) print '(a)', 'write old.dat failed'
  if (c_close(-handle) /= 0) print '(a)', 'close old.dat failed'
  call zopenc(handle, 'new.dat', 1, 0, status)
  print '(a,i0)', 'zopenc new.dat: ', status
  if (c_write(-handle, 'NEW new.dat' // char(10), 12_c_size_t) /= 12) print '(a)', 'write new.dat failed'
end program kebio_f
