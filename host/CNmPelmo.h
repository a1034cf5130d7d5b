/* The exported entry points of the CNmPelmo module, for hosts that load CNmPelmo.odvl.
 * Texts are UTF-16. The system wide strings and reference-counted strings are those of the
 * shared runtime (libvplatform), which the host links too. Errors are raised as the
 * runtime's Exception and reach the caller. */
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef char16_t WideChar;
typedef WideChar* BSTR;            /* length-prefixed (byte count before the first character) */
typedef WideChar* PUnicodeString;  /* reference counted; count and length before the text */
typedef uint32_t HWND32;

/* The runtime's string functions (exported by libvplatform). */
BSTR SysAllocString(const WideChar* z);
BSTR SysAllocStringLen(const WideChar* s, uint32_t len);
void SysFreeString(BSTR s);
uint32_t SysStringLen(const BSTR s);
PUnicodeString UStrFromUtf16(const WideChar* s, int32_t len);
void UStrAddRef(PUnicodeString s);
void UStrRelease(PUnicodeString s);

/* Load: parameter 1 is not read; 9 is "version;date". Answers the main form's window. The
 * module works on its own copies of the texts. */
HWND32 VOpLoadDll(uint32_t reservado, BSTR protocolo, BSTR alias, BSTR servidor, BSTR usuario, BSTR clave,
                  BSTR empresa, BSTR parametros, BSTR versionFecha);
/* The same with zero-terminated texts; a null pointer reads as an empty text. */
HWND32 VOpLoadDllW(uint32_t reservado, const WideChar* protocolo, const WideChar* alias, const WideChar* servidor,
                   const WideChar* usuario, const WideChar* clave, const WideChar* empresa,
                   const WideChar* parametros, const WideChar* versionFecha);
void VOpUnLoadDll(void);

/* Identity of the application-server object on the .NET side. The plain forms answer a new
 * string the caller frees with SysFreeString; the W forms store the address of a constant
 * text that lives as long as the module and must not be freed. */
BSTR getServerGuidNet(void);
BSTR getServerNameNet(void);
BSTR getServerPublicT(void);
void getServerGuidNetW(const WideChar** texto);
void getServerNameNetW(const WideChar** texto);
void getServerPublicTW(const WideChar** texto);

void CambiarAltura(int32_t alto);
void CambiarTamano(int32_t a, int32_t b);
/* Each text converted strictly to an integer, the first first; nothing is resized when either
 * fails. A reference is taken and released on each. */
void CambiarTamanoW(PUnicodeString a, PUnicodeString b);

#ifdef __cplusplus
}
#endif
