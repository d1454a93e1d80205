// fdk is linked statically and loads no modules. The one caller of dlopen
// in it is SQLite's extension loading, which the alias store never enables.
// The link sends its calls here (--wrap), not to the C library's static
// dlopen, which would need the very glibc fdk was linked with at run time.
extern "C" {

void* __wrap_dlopen(const char*, int) { return nullptr; }
void* __wrap_dlsym(void*, const char*) { return nullptr; }
int __wrap_dlclose(void*) { return -1; }
char* __wrap_dlerror() {
  static char why[] = "fdk loads no modules";
  return why;
}

}  // extern "C"
