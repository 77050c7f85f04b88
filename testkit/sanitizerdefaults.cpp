// Sanitizer settings that the preload libraries bring into the sanitizer
// build's programs they are loaded in front of (the runtime takes the first
// definition the dynamic linker finds): the library goes in front of the
// sanitizer runtime, and the blocks SDL and the libraries it loads (X11,
// D-Bus) keep to the end of the process are not the program's leaks, nor
// are x265's, through which the HEIF reader's tests (which link this file)
// encode their fixtures.
extern "C" const char *__asan_default_options()
{
    return "verify_asan_link_order=0:print_suppressions=0";
}

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libSDL2\nleak:libSDL-1.2\nleak:libX11\nleak:libdbus-1\nleak:libx265\n";
}

extern "C" const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
