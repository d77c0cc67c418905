/* Prints the DVD-Video information tables of a VIDEO_TS folder as
 * libdvdread reads them, in the text form that the disc-media tests write
 * from their own model too (tests/discmedia/TableDump.h), so that the two
 * readers can be compared line by line.
 *
 *     dvdread-dump FOLDER     (FOLDER holds VIDEO_TS) */
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

#include <stdio.h>

/* The time bytes are binary-coded decimal, so printing them in hex gives the decimal digits
   directly: 0x59 comes out as 59. The frame byte also carries the frame rate in its top two bits,
   which stay in the output, so 0xc5 prints as c5 and means frame 05 with rate code 3. */
static void time_line(const char* what, const dvd_time_t* t) {
    printf("%s %02x:%02x:%02x.%02x\n", what, t->hour, t->minute, t->second, t->frame_u);
}

/* Only the first line carries the caller's name. The lines after it are indented and belong to the
   last named PGC above them, so their order matters to whoever compares the text. The program
   count is masked to its low seven bits here and again in the program loop, which must agree: 0x83
   counts as 3 programs. */
static void pgc_dump(const char* name, const pgc_t* pgc) {
    int i;
    printf("%s programs %d cells %d next %d prev %d goup %d still %d mode %d\n", name, pgc->nr_of_programs & 0x7F,
           pgc->nr_of_cells, pgc->next_pgc_nr, pgc->prev_pgc_nr, pgc->goup_pgc_nr, pgc->still_time,
           pgc->pg_playback_mode);
    time_line(" time", &pgc->playback_time);
    printf(" audio");
    for (i = 0; i < 8; ++i) {
        printf(" %04x", pgc->audio_control[i]);
    }
    printf("\n");
    /* A missing command table prints "no commands", while a table that is present but empty prints
       three lists with a count of 0, so the two cases stay distinct in the text. */
    if (pgc->command_tbl != NULL) {
        const pgc_command_tbl_t* t = pgc->command_tbl;
        /* Pairs each count with its array so that one loop prints all three lists. An array is
           read only up to its count, so a list with count 0 is never dereferenced. */
        const struct { const char* n; int c; const vm_cmd_t* v; } lists[3] = {
            {"pre", t->nr_of_pre, t->pre_cmds}, {"post", t->nr_of_post, t->post_cmds}, {"cell", t->nr_of_cell, t->cell_cmds}};
        int l, b;
        for (l = 0; l < 3; ++l) {
            printf(" %s commands %d\n", lists[l].n, lists[l].c);
            for (i = 0; i < lists[l].c; ++i) {
                printf("  ");
                /* A command is eight bytes, printed undecoded as 16 hex digits without separators. */
                for (b = 0; b < 8; ++b) {
                    printf("%02x", lists[l].v[i].bytes[b]);
                }
                printf("\n");
            }
        }
    } else {
        printf(" no commands\n");
    }
    if (pgc->program_map != NULL) {
        /* The map is indexed from 0 but programs are numbered from 1; the value is the number of
           the program's first cell. */
        for (i = 0; i < (pgc->nr_of_programs & 0x7F); ++i) {
            printf(" program %d cell %d\n", i + 1, pgc->program_map[i]);
        }
    }
    if (pgc->cell_playback != NULL) {
        for (i = 0; i < pgc->nr_of_cells; ++i) {
            const cell_playback_t* c = &pgc->cell_playback[i];
            /* No newline here: time_line with an empty prefix adds a space and the playback time,
               and ends the line. */
            printf(" cell %d mode %d type %d still %d command %d sectors %u %u %u %u", i + 1, c->block_mode,
                   c->block_type, c->still_time, c->cell_cmd_nr, c->first_sector, c->first_ilvu_end_sector,
                   c->last_vobu_start_sector, c->last_sector);
            time_line("", &c->playback_time);
        }
    }
    if (pgc->cell_position != NULL) {
        for (i = 0; i < pgc->nr_of_cells; ++i) {
            printf(" position %d vob %d cell %d\n", i + 1, pgc->cell_position[i].vob_id_nr,
                   pgc->cell_position[i].cell_nr);
        }
    }
}

/* Prints each PGC's category line just before its dump. The category line has no number, so it is
   tied to its PGC only by that order. The labels nest through the callers, as in "vtsm 1 unit 2
   pgc 3". */
static void pgcit_dump(const char* name, const pgcit_t* pgcit) {
    int i;
    char label[64];
    printf("%s pgcs %d\n", name, pgcit->nr_of_pgci_srp);
    for (i = 0; i < pgcit->nr_of_pgci_srp; ++i) {
        printf("%s category %02x\n", name, pgcit->pgci_srp[i].entry_id);
        snprintf(label, sizeof(label), "%s pgc %d", name, i + 1);
        pgc_dump(label, pgcit->pgci_srp[i].pgc);
    }
}

/* Menus are grouped in one unit per language. A null table prints nothing at all, not even a zero
   count. */
static void pgci_ut_dump(const char* name, const pgci_ut_t* ut) {
    int i;
    char label[64];
    if (ut == NULL) {
        return;
    }
    printf("%s units %d\n", name, ut->nr_of_lus);
    for (i = 0; i < ut->nr_of_lus; ++i) {
        /* The language code is two characters packed in 16 bits, so "en" shows as 656e. */
        printf("%s unit %d language %04x exists %02x\n", name, i + 1, ut->lu[i].lang_code, ut->lu[i].exists);
        snprintf(label, sizeof(label), "%s unit %d", name, i + 1);
        pgcit_dump(label, ut->lu[i].pgcit);
    }
}

static void c_adt_dump(const char* name, const c_adt_t* c) {
    unsigned i, n;
    if (c == NULL) {
        return;
    }
    /* The table stores no entry count, so it is derived from the offset of its last byte. With an
       8-byte header and 12-byte entries, a last byte of 31 gives (32 - 8) / 12 = 2 entries. The
       VOB count cannot replace it, since a VOB can have several cells. */
    n = (c->last_byte + 1 - C_ADT_SIZE) / sizeof(cell_adr_t);
    printf("%s vobs %d entries %u\n", name, c->nr_of_vobs, n);
    for (i = 0; i < n; ++i) {
        printf("%s %u vob %d cell %d sectors %u %u\n", name, i + 1, c->cell_adr_table[i].vob_id,
               c->cell_adr_table[i].cell_id, c->cell_adr_table[i].start_sector, c->cell_adr_table[i].last_sector);
    }
}

static void admap_dump(const char* name, const vobu_admap_t* m) {
    unsigned i, n;
    if (m == NULL) {
        return;
    }
    /* Same derivation with 4-byte sector numbers after a 4-byte header: a last byte of 43 gives
       (44 - 4) / 4 = 10 entries. */
    n = (m->last_byte + 1 - VOBU_ADMAP_SIZE) / 4;
    printf("%s entries %u\n", name, n);
    for (i = 0; i < n; ++i) {
        printf("%s %u\n", name, m->vobu_start_sectors[i]);
    }
}

/* Prints the raw attribute codes, not their meaning. */
static void video_dump(const char* name, const video_attr_t* v) {
    printf("%s mpeg %d standard %d aspect %d size %d\n", name, v->mpeg_version, v->video_format,
           v->display_aspect_ratio, v->picture_size);
}

/* Exits with 2 for wrong usage, 1 when something cannot be read and 0 when all was printed. Errors
   go to standard error, but a title set that fails to open leaves the earlier output already
   written. */
int main(int argc, char** argv) {
    dvd_reader_t* dvd;
    ifo_handle_t* vmg;
    int i, k, sets;
    if (argc != 2) {
        fprintf(stderr, "usage: dvdread-dump FOLDER\n");
        return 2;
    }
    dvd = DVDOpen(argv[1]);
    if (dvd == NULL) {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    /* Number 0 selects the video manager; title sets count from 1. The title table is required
       because it is read unconditionally below, while the first-play PGC is optional. */
    vmg = ifoOpen(dvd, 0);
    if (vmg == NULL || vmg->tt_srpt == NULL) {
        fprintf(stderr, "cannot read the video manager\n");
        return 1;
    }
    sets = vmg->vmgi_mat->vmg_nr_of_title_sets;
    printf("titles %d\n", vmg->tt_srpt->nr_of_srpts);
    for (i = 0; i < vmg->tt_srpt->nr_of_srpts; ++i) {
        const title_info_t* t = &vmg->tt_srpt->title[i];
        printf("title %d angles %d ptts %d parental %04x vts %d ttn %d sector %u\n", i + 1, t->nr_of_angles,
               t->nr_of_ptts, t->parental_id, t->title_set_nr, t->vts_ttn, t->title_set_sector);
    }
    if (vmg->first_play_pgc != NULL) {
        pgc_dump("first-play", vmg->first_play_pgc);
    }
    pgci_ut_dump("vmgm", vmg->pgci_ut);
    c_adt_dump("vmgm c_adt", vmg->menu_c_adt);
    admap_dump("vmgm admap", vmg->menu_vobu_admap);
    for (k = 1; k <= sets; ++k) {
        /* One title set is open at a time, and is closed at the end of each round. */
        ifo_handle_t* vts = ifoOpen(dvd, k);
        char name[32];
        if (vts == NULL) {
            fprintf(stderr, "cannot read title set %d\n", k);
            return 1;
        }
        printf("vts %d\n", k);
        video_dump(" menu video", &vts->vtsi_mat->vtsm_video_attr);
        printf(" menu audio %d subpictures %d\n", vts->vtsi_mat->nr_of_vtsm_audio_streams,
               vts->vtsi_mat->nr_of_vtsm_subp_streams);
        video_dump(" title video", &vts->vtsi_mat->vts_video_attr);
        printf(" title audio %d\n", vts->vtsi_mat->nr_of_vts_audio_streams);
        /* The count line above shows the stored number, but the loop stops at the 8 entries the
           attribute array holds. The subpicture loop does the same with 32. Both number streams
           from 0, unlike titles and PGCs. */
        for (i = 0; i < vts->vtsi_mat->nr_of_vts_audio_streams && i < 8; ++i) {
            printf(" audio %d language %04x extension %d\n", i, vts->vtsi_mat->vts_audio_attr[i].lang_code,
                   vts->vtsi_mat->vts_audio_attr[i].code_extension);
        }
        printf(" title subpictures %d\n", vts->vtsi_mat->nr_of_vts_subp_streams);
        for (i = 0; i < vts->vtsi_mat->nr_of_vts_subp_streams && i < 32; ++i) {
            printf(" subpicture %d language %04x extension %d\n", i, vts->vtsi_mat->vts_subp_attr[i].lang_code,
                   vts->vtsi_mat->vts_subp_attr[i].code_extension);
        }
        if (vts->vts_ptt_srpt != NULL) {
            printf(" ptt titles %d\n", vts->vts_ptt_srpt->nr_of_srpts);
            for (i = 0; i < vts->vts_ptt_srpt->nr_of_srpts; ++i) {
                int p;
                printf(" ptt title %d ptts %d\n", i + 1, vts->vts_ptt_srpt->title[i].nr_of_ptts);
                for (p = 0; p < vts->vts_ptt_srpt->title[i].nr_of_ptts; ++p) {
                    /* Maps a chapter to the PGC and the program within it where the chapter
                       starts. */
                    printf("  ptt %d pgc %d program %d\n", p + 1, vts->vts_ptt_srpt->title[i].ptt[p].pgcn,
                           vts->vts_ptt_srpt->title[i].ptt[p].pgn);
                }
            }
        }
        snprintf(name, sizeof(name), "vts %d", k);
        if (vts->vts_pgcit != NULL) {
            pgcit_dump(name, vts->vts_pgcit);
        }
        /* The buffer is reused with another prefix, so that menu PGCs ("vtsm 1") differ from title
           PGCs ("vts 1"). */
        snprintf(name, sizeof(name), "vtsm %d", k);
        pgci_ut_dump(name, vts->pgci_ut);
        if (vts->vts_tmapt != NULL) {
            printf(" tmaps %d\n", vts->vts_tmapt->nr_of_tmaps);
            for (i = 0; i < vts->vts_tmapt->nr_of_tmaps; ++i) {
                int e;
                const vts_tmap_t* m = &vts->vts_tmapt->tmap[i];
                printf(" tmap %d unit %d entries %d\n", i, m->tmu, m->nr_of_entries);
                for (e = 0; e < m->nr_of_entries; ++e) {
                    /* Printed in hex because the top bit of an entry is a discontinuity flag and
                       the rest a sector number. */
                    printf("  %08x\n", m->map_ent[e]);
                }
            }
        }
        c_adt_dump(" menu c_adt", vts->menu_c_adt);
        admap_dump(" menu admap", vts->menu_vobu_admap);
        c_adt_dump(" title c_adt", vts->vts_c_adt);
        admap_dump(" title admap", vts->vts_vobu_admap);
        ifoClose(vts);
    }
    /* The reader is closed last, after the handles opened through it. */
    ifoClose(vmg);
    DVDClose(dvd);
    return 0;
}
