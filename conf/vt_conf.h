// The key-file store: a text file of section headers ("[name]"), comment
// lines ("#…") and key lines ("key=value"). Every call opens the file, scans
// it from the first line and closes it; nothing is cached.
//
// Results: 0 success; -1 the file cannot be read or replaced, the section or
// the key is not there, or the value cannot be stored; -3 working memory
// cannot be obtained.
//
// The readers take an optional section (null: the whole file is one section)
// and write their output only on 0; the string reader's buffer must hold 256
// characters. The writers replace the value of a key that is already in the
// file and never create a file, section or key. A write replaces the file in
// one step (a temporary file in the same folder, flushed to disk and renamed
// over it), so the file always holds either the old or the new text.
#pragma once

// The program's one key file, opened by this relative name: the one in the
// working directory.
inline constexpr char key_file_name[] = "quellport.conf";

int vt_conf_get_key_4str(const char* path, const char* section, const char* key, char* out);
int vt_conf_get_key_4int(const char* path, const char* section, const char* key, int* out);
int vt_conf_get_key_4long(const char* path, const char* section, const char* key, long* out);
int vt_conf_get_key_4double(const char* path, const char* section, const char* key, double* out);

int vt_conf_set_key_4str(const char* path, const char* section, const char* key, const char* value);
int vt_conf_set_key_4int(const char* path, const char* section, const char* key, int value);
int vt_conf_set_key_4long(const char* path, const char* section, const char* key, long value);
int vt_conf_set_key_4double(const char* path, const char* section, const char* key, double value);
