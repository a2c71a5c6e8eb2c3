! Doubles the samples of every file and sets USER0 to its NPTS, reading
! and setting the header fields by position through KEB's Fortran forms.
! The field name is given padded, and preceded by blanks, on purpose.
subroutine kebdouble(y, x, nfiles, maxlen, args)
  implicit none
  integer, intent(in) :: nfiles, maxlen
  real, intent(inout) :: y(maxlen, nfiles), x(maxlen, nfiles)
  character(len=*), intent(in) :: args
  integer :: i, j, n, m, flag
  real :: v
  character(len=12) :: padded
  padded = 'npts'
  if (len(args) < 1) return
  do i = 1, nfiles
    call fgetnhdr(i, padded, n, flag)
    if (flag /= 0) return
    call fgetnhdr(i, '   npts', m, flag)
    if (flag /= 0 .or. m /= n) return
    do j = 1, n
      y(j, i) = 2.0 * y(j, i)
    end do
    x(1, i) = x(1, i)
    v = real(n)
    call fsetfhdr(i, 'user0', v, flag)
  end do
end subroutine kebdouble
