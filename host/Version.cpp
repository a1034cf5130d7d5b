// The module's version information, as an ELF note that tools read without loading it
// (readelf -n, or any ELF reader): owner "Vardel", type 1, the fields as name=value texts.
// Written in assembly so the note keeps the 4-byte alignment the note format requires.
#define CNMPELMO_VERSION_TEXT                                                    \
  "FileDescription=Maestro Historico De Distribución Contable\\0"               \
  "FileVersion=20.0.1.2\\0ProductVersion=20.0.0.0\\0Comments=CNmPelmo\\0"        \
  "ProductName=Vardel\\0LegalTrademarks=Vardel\\0"

__asm__(
    ".pushsection .note.cnmpelmo.version,\"a\",@note\n"
    ".balign 4\n"
    ".long 5f - 1f\n"  // owner size
    ".long 4f - 3f\n"  // description size
    ".long 1\n"        // type
    "1: .asciz \"Vardel\"\n"
    "5: .balign 4\n"
    "3: .ascii \"" CNMPELMO_VERSION_TEXT "\"\n"
    "4: .balign 4\n"
    ".popsection\n");
