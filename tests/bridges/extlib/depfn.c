/* The library that libkebextneedslib.so needs. */
void keb_depfn_routine(void);
void keb_depfn_routine(void) {}
