#pragma once

#include <gmime/gmime.h>

#include <memory>

// GMime as the mail store library uses it: opened at run time, its functions in one
// table. Internal to the library (the helper and its tests), never to the program.
namespace MailGMime {

#define ORVALIS_GMIME_FUNCTIONS(X)                                                                                     \
    X(g_mime_init)                                                                                                     \
    X(g_mime_data_wrapper_get_encoding)                                                                                \
    X(g_mime_data_wrapper_get_stream)                                                                                  \
    X(g_mime_data_wrapper_write_to_stream)                                                                             \
    X(g_mime_encoding_flush)                                                                                           \
    X(g_mime_encoding_init_decode)                                                                                     \
    X(g_mime_encoding_outlen)                                                                                          \
    X(g_mime_encoding_step)                                                                                            \
    X(g_mime_message_foreach)                                                                                          \
    X(g_mime_parser_construct_message)                                                                                 \
    X(g_mime_parser_new_with_stream)                                                                                   \
    X(g_mime_part_get_content)                                                                                         \
    X(g_mime_part_get_filename)                                                                                        \
    X(g_mime_part_get_type)                                                                                            \
    X(g_mime_stream_length)                                                                                            \
    X(g_mime_stream_mem_get_byte_array)                                                                                \
    X(g_mime_stream_mem_new_with_buffer)                                                                               \
    X(g_mime_stream_mem_new_with_byte_array)                                                                           \
    X(g_mime_stream_read)                                                                                              \
    X(g_mime_stream_reset)                                                                                             \
    X(g_mime_utils_decode_message_id)                                                                                  \
    X(g_mime_utils_header_decode_date)                                                                                 \
    X(g_mime_utils_header_decode_text)                                                                                 \
    X(internet_address_get_name)                                                                                       \
    X(internet_address_list_get_address)                                                                               \
    X(internet_address_list_length)                                                                                    \
    X(internet_address_list_parse)                                                                                     \
    X(internet_address_mailbox_get_addr)                                                                               \
    X(internet_address_mailbox_get_type)                                                                               \
    X(internet_address_to_string)

// GMime's functions, from the library opened at run time: GMime brings a dozen
// libraries of its own (GIO, GPGME, IDN, mount …) whose loading and relocation cost
// more processor time than a helper's list of mails. Most header fields and the
// attachments of plain mails are read without it, so it is opened only when a mail
// first needs it; a run that never does never loads it.
struct GMime {
#define ORVALIS_GMIME_MEMBER(name) decltype(&::name) name = nullptr;
    ORVALIS_GMIME_FUNCTIONS(ORVALIS_GMIME_MEMBER)
#undef ORVALIS_GMIME_MEMBER
};

// GMime, opened and set up by the first call; other threads' calls meanwhile wait
// for it. A system without it ends the process at that call, as a missing library at
// its start would have.
const GMime& gmime();

struct GFree {
    void operator()(char* text) const { g_free(text); }
};
using GText = std::unique_ptr<char, GFree>;

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, Unref>;

} // namespace MailGMime
