/* Decodes the subpicture units of a DVD-Video pack file (stream 0x20) with
 * libavcodec's dvdsub decoder, and reads the buttons of its navigation
 * packs with libdvdread, printing both as text for the disc-media tests:
 *
 *     dvdsub-peer VOB            the units of the pack file
 *     dvdsub-peer --unit FILE    one unit stored as it is
 *
 * For every unit:
 *     unit N pts P bytes HEX
 *     rect X Y W H colours C0 C1 C2 C3 alpha A0 A1 A2 A3   (or: norect)
 *     values HEX              (W x H pixel values 0 to 3, rows in order)
 * and for the navigation pack last read before the unit:
 *     button X0 Y0 X1 Y1 highlight C0 C1 C2 C3 K0 K1 K2 K3 select ... (same)
 * The decoder's palette is set to entry i = 0x00000i, so that the colour
 * of a pixel value gives its colour index. */
#include <dvdread/nav_read.h>
#include <dvdread/nav_types.h>
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define SECTOR 2048

static AVCodecContext* g_context;
static int g_units;
static pci_t g_pci;
static int g_havePci;

static void print_hex(const unsigned char* p, int n) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < n; ++i) {
        putchar(digits[p[i] >> 4]);
        putchar(digits[p[i] & 15]);
    }
}

/* A button colour entry: colours in the high half (emphasis 2, emphasis 1,
 * pattern, background), contrasts in the low half; printed per pixel value
 * (background first). */
static void print_colour_entry(uint32_t entry) {
    printf(" %u %u %u %u %u %u %u %u", entry >> 16 & 15, entry >> 20 & 15, entry >> 24 & 15, entry >> 28 & 15,
           entry & 15, entry >> 4 & 15, entry >> 8 & 15, entry >> 12 & 15);
}

static void decode_unit(const unsigned char* unit, int size, int64_t pts) {
    AVPacket* packet = av_packet_alloc();
    AVSubtitle sub;
    int got = 0;
    printf("unit %d pts %lld bytes ", g_units++, (long long)pts);
    print_hex(unit, size);
    printf("\n");
    av_new_packet(packet, size);
    memcpy(packet->data, unit, (size_t)size);
    packet->pts = pts;
    memset(&sub, 0, sizeof(sub));
    if (avcodec_decode_subtitle2(g_context, &sub, &got, packet) >= 0 && got && sub.num_rects > 0) {
        const AVSubtitleRect* r = sub.rects[0];
        const uint32_t* palette = (const uint32_t*)r->data[1];
        printf("rect %d %d %d %d colours", r->x, r->y, r->w, r->h);
        for (int i = 0; i < 4; ++i) {
            printf(" %u", palette[i] & 0xFFFFFF);
        }
        printf(" alpha");
        for (int i = 0; i < 4; ++i) {
            printf(" %u", palette[i] >> 24);
        }
        printf("\nvalues ");
        for (int y = 0; y < r->h; ++y) {
            for (int x = 0; x < r->w; ++x) {
                putchar('0' + (r->data[0][y * r->linesize[0] + x] & 3));
            }
        }
        printf("\n");
    } else {
        printf("norect\n");
    }
    if (got) {
        avsubtitle_free(&sub);
    }
    av_packet_free(&packet);
    if (g_havePci) {
        const hl_gi_t* gi = &g_pci.hli.hl_gi;
        for (int i = 0; i < gi->btn_ns && i < 36; ++i) {
            const btni_t* b = &g_pci.hli.btnit[i];
            printf("button %u %u %u %u highlight", b->x_start, b->y_start, b->x_end, b->y_end);
            if (b->btn_coln >= 1 && b->btn_coln <= 3) {
                print_colour_entry(g_pci.hli.btn_colit.btn_coli[b->btn_coln - 1][0]);
                printf(" select");
                print_colour_entry(g_pci.hli.btn_colit.btn_coli[b->btn_coln - 1][1]);
            }
            printf("\n");
        }
    }
}

static void open_decoder(void) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
    char palette[16 * 7 + 1];
    int n = 0;
    g_context = avcodec_alloc_context3(codec);
    for (int i = 0; i < 16; ++i) {
        n += snprintf(palette + n, sizeof(palette) - (size_t)n, i ? ",%06x" : "%06x", i);
    }
    av_opt_set(g_context->priv_data, "palette", palette, 0);
    if (avcodec_open2(g_context, codec, NULL) < 0) {
        fprintf(stderr, "cannot open the dvdsub decoder\n");
        exit(1);
    }
}

int main(int argc, char** argv) {
    static unsigned char unit[65536];
    if (argc == 3 && strcmp(argv[1], "--unit") == 0) {
        FILE* f = fopen(argv[2], "rb");
        size_t n;
        if (f == NULL) {
            return 1;
        }
        n = fread(unit, 1, sizeof(unit), f);
        fclose(f);
        open_decoder();
        decode_unit(unit, (int)n, 0);
        return 0;
    }
    if (argc != 2) {
        fprintf(stderr, "usage: dvdsub-peer VOB | --unit FILE\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (f == NULL) {
        return 1;
    }
    open_decoder();
    unsigned char pack[SECTOR];
    int have = 0;
    int need = 0;
    int64_t pts = 0;
    while (fread(pack, 1, SECTOR, f) == SECTOR) {
        if (pack[0] || pack[1] || pack[2] != 1 || pack[3] != 0xBA) {
            continue;
        }
        int pos = 14 + (pack[13] & 7);
        while (pos + 6 <= SECTOR && pack[pos] == 0 && pack[pos + 1] == 0 && pack[pos + 2] == 1) {
            const int id = pack[pos + 3];
            const int length = pack[pos + 4] << 8 | pack[pos + 5];
            const int end = pos + 6 + length;
            if (end > SECTOR) {
                break;
            }
            if (id == 0xBF && pack[pos + 6] == 0x00) {
                navRead_PCI(&g_pci, pack + pos + 7);
                g_havePci = 1;
            } else if (id == 0xBD) {
                const int header = pos + 9 + pack[pos + 8];
                if (header < end && pack[header] == 0x20) {
                    if (pack[pos + 7] & 0x80) {
                        const unsigned char* p = pack + pos + 9;
                        pts = (int64_t)(p[0] >> 1 & 7) << 30 | (int64_t)p[1] << 22 | (int64_t)(p[2] >> 1) << 15 |
                              (int64_t)p[3] << 7 | p[4] >> 1;
                    }
                    const int n = end - header - 1;
                    if (have + n <= (int)sizeof(unit)) {
                        memcpy(unit + have, pack + header + 1, (size_t)n);
                        have += n;
                    }
                    if (have >= 2) {
                        need = unit[0] << 8 | unit[1];
                    }
                    if (need > 0 && have >= need) {
                        decode_unit(unit, need, pts);
                        have = 0;
                        need = 0;
                    }
                }
            }
            pos = end;
        }
    }
    fclose(f);
    avcodec_free_context(&g_context);
    return 0;
}
