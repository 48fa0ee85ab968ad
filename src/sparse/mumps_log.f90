! MUMPS writes its messages to a Fortran unit; these open that unit on a named
! file in the working directory, flush it and close it, for the C++ side.
subroutine uvwp_mumps_log_open(unit, name, length, status) bind(C, name="uvwp_mumps_log_open")
  use, intrinsic :: iso_c_binding, only: c_int, c_char
  implicit none
  integer(c_int), value :: unit, length
  character(kind=c_char), intent(in) :: name(length)
  integer(c_int), intent(out) :: status
  character(len=length) :: file_name
  integer :: i, ios
  do i = 1, length
    file_name(i:i) = name(i)
  end do
  open(unit=unit, file=file_name, status='replace', action='write', iostat=ios)
  status = ios
end subroutine uvwp_mumps_log_open

subroutine uvwp_mumps_log_flush(unit) bind(C, name="uvwp_mumps_log_flush")
  use, intrinsic :: iso_c_binding, only: c_int
  implicit none
  integer(c_int), value :: unit
  flush(unit)
end subroutine uvwp_mumps_log_flush

subroutine uvwp_mumps_log_close(unit) bind(C, name="uvwp_mumps_log_close")
  use, intrinsic :: iso_c_binding, only: c_int
  implicit none
  integer(c_int), value :: unit
  close(unit)
end subroutine uvwp_mumps_log_close
