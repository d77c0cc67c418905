/* The reference navigation trace of a DVD-Video folder: libdvdnav plays it
 * with a script of actions and prints the observable state each time a new
 * piece (a PGC started, a menu shown, a chapter jumped to) begins.
 *
 *   dvdnav-trace FOLDER ACTION...
 *
 * Actions: "play" (let the piece run out, skipping stills and waits),
 * "press:N" (activate button N of the current PCI; a press whose command
 * does not jump, in a still menu, reports that menu going on), "menu:N" (menu call),
 * "title:N" (play title N), "part:N" (part search in the current title),
 * "next" and "prev" (program search). The first
 * line is the piece that the first play leads to. Each line reads
 *   ACTION: domain D vts V title T part P pgc G program R cell C
 *   audio A spu S selected B buttons N [x0 y0 x1 y1]...
 * with the domain numbered 0 first play, 1 title, 2 title-set menu, 3
 * video-manager menu; title, part, audio and spu only in a title, the title
 * set only in a title set's domains, the PGC not in the video manager's
 * menus (libdvdnav answers for it only once a title set was entered); "-"
 * where there is none. The spu is the logical stream, with 0x80 added when
 * it is not displayed, as an 8-bit signed number; -1 for none. "end" when
 * navigation stops. */
#include <dvdnav/dvdnav.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The trace; the libraries' own messages on standard output are dropped
 * by main. */
static FILE* trace;

static int domain_of(dvdnav_t* nav) {
    if (dvdnav_is_domain_vts(nav)) return 1;
    if (dvdnav_is_domain_vtsm(nav)) return 2;
    if (dvdnav_is_domain_vmgm(nav)) return 3;
    return 0;
}

struct piece {
    int domain, vts, pgcn, cell;
};

static void print_state(dvdnav_t* nav, const char* action, int vts, int cell, int pgn) {
    int32_t title = 0, part = 0, pgcn = 0, program = 0, button = 0;
    const int domain = domain_of(nav);
    dvdnav_current_title_info(nav, &title, &part);
    if (dvdnav_current_title_program(nav, &title, &pgcn, &program) != DVDNAV_STATUS_OK) {
        pgcn = -1;
    }
    dvdnav_get_current_highlight(nav, &button);
    fprintf(trace, "%s: domain %d", action, domain);
    if (domain == 1 || domain == 2) {
        fprintf(trace, " vts %d", vts);
    } else {
        fprintf(trace, " vts -");
    }
    if (domain == 1) {
        fprintf(trace, " title %d part %d", title, part);
    } else {
        fprintf(trace, " title - part -");
    }
    if (domain == 3) {
        fprintf(trace, " pgc -");
    } else {
        fprintf(trace, " pgc %d", pgcn);
    }
    fprintf(trace, " program %d cell %d", pgn, cell);
    if (domain == 1) {
        fprintf(trace, " audio %d spu %d", dvdnav_get_active_audio_stream(nav), dvdnav_get_active_spu_stream(nav));
    } else {
        fprintf(trace, " audio - spu -");
    }
    fprintf(trace, " selected %d", button);
    pci_t* pci = dvdnav_get_current_nav_pci(nav);
    const int count = pci == NULL ? 0 : pci->hli.hl_gi.btn_ns;
    fprintf(trace, " buttons %d", count);
    for (int i = 0; i < count && i < 36; ++i) {
        const btni_t* b = &pci->hli.btnit[i];
        fprintf(trace, " [%u %u %u %u]", b->x_start, b->y_start, b->x_end, b->y_end);
    }
    fprintf(trace, "\n");
    fflush(trace);
}

/* Performs a non-play action; 0 when it is unknown or fails. */
static int perform(dvdnav_t* nav, const char* action) {
    int n = 0;
    pci_t* pci = dvdnav_get_current_nav_pci(nav);
    if (sscanf(action, "press:%d", &n) == 1) {
        return dvdnav_button_select_and_activate(nav, pci, n) == DVDNAV_STATUS_OK;
    }
    if (sscanf(action, "menu:%d", &n) == 1) {
        return dvdnav_menu_call(nav, (DVDMenuID_t)n) == DVDNAV_STATUS_OK;
    }
    if (sscanf(action, "title:%d", &n) == 1) {
        return dvdnav_title_play(nav, n) == DVDNAV_STATUS_OK;
    }
    if (sscanf(action, "part:%d", &n) == 1) {
        return dvdnav_part_search(nav, n) == DVDNAV_STATUS_OK;
    }
    if (strcmp(action, "next") == 0) {
        return dvdnav_next_pg_search(nav) == DVDNAV_STATUS_OK;
    }
    if (strcmp(action, "prev") == 0) {
        return dvdnav_prev_pg_search(nav) == DVDNAV_STATUS_OK;
    }
    return 0;
}

/* Plays folder with the actions argv[2] to argv[argc - 1], the trace to out;
 * 0 when it ran to the end of the script or of the navigation. */
int dvdnav_trace_run(int argc, char** argv, FILE* out) {
    trace = out;
    dvdnav_t* nav = NULL;
    if (dvdnav_open(&nav, argv[1]) != DVDNAV_STATUS_OK) {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    dvdnav_set_readahead_flag(nav, 0);
    dvdnav_set_PGC_positioning_flag(nav, 1);
    static uint8_t block[DVD_VIDEO_LB_LEN];
    struct piece last = {-1, -1, -1, -1};
    int vts = 0, cell = 0, pgn = 0;
    int next_action = 2;
    const char* label = "start";
    int fresh = 1, pending = 0;
    /* A press whose command has not (yet) jumped: libdvdnav announces a
     * jump with a hop of its channel before anything of the new piece. */
    int pressed = 0;
    long blocks = 0;
    for (;;) {
        int event = 0, len = 0;
        if (dvdnav_get_next_block(nav, block, &event, &len) != DVDNAV_STATUS_OK) {
            fprintf(stderr, "error: %s\n", dvdnav_err_to_string(nav));
            dvdnav_close(nav);
            return 1;
        }
        if (++blocks > 4000000) {
            fprintf(trace, "%s: stuck\n", label);
            dvdnav_close(nav);
            return 1;
        }
        switch (event) {
        case DVDNAV_HOP_CHANNEL:
            pressed = 0;
            break;
        case DVDNAV_VTS_CHANGE:
            vts = ((dvdnav_vts_change_event_t*)block)->new_vtsN;
            break;
        case DVDNAV_CELL_CHANGE: {
            const dvdnav_cell_change_event_t* change = (dvdnav_cell_change_event_t*)block;
            int32_t title = 0, pgcn = 0, program = 0;
            dvdnav_current_title_program(nav, &title, &pgcn, &program);
            const struct piece now = {domain_of(nav), vts, pgcn, change->cellN};
            if (fresh || now.domain != last.domain || now.vts != last.vts || now.pgcn != last.pgcn ||
                now.cell <= last.cell) {
                pending = 1;
            }
            last = now;
            cell = change->cellN;
            pgn = change->pgN;
            break;
        }
        case DVDNAV_STILL_FRAME:
            if (!(pressed && fresh && !pending)) {
                dvdnav_still_skip(nav);
                break;
            }
            /* The press did not jump: the still menu it was made in goes
             * on, with the pressed button highlighted; that is the state to
             * report. */
            /* fall through */
        case DVDNAV_NAV_PACKET:
            if (event == DVDNAV_NAV_PACKET && !pending) {
                break;
            }
            pending = 0;
            fresh = 0;
            pressed = 0;
            print_state(nav, label, vts, cell, pgn);
            while (next_action < argc && strcmp(argv[next_action], "play") != 0) {
                label = argv[next_action++];
                if (!perform(nav, label)) {
                    fprintf(trace, "%s: refused\n", label);
                    continue;
                }
                fresh = 1;
                pressed = strncmp(label, "press:", 6) == 0;
                break;
            }
            if (fresh) {
                break;
            }
            if (next_action >= argc) {
                dvdnav_close(nav);
                return 0;
            }
            label = argv[next_action++];
            break;
        case DVDNAV_WAIT:
            dvdnav_wait_skip(nav);
            break;
        case DVDNAV_STOP:
            fprintf(trace, "%s: end\n", label);
            dvdnav_close(nav);
            return 0;
        default:
            break;
        }
    }
}

#ifndef DVDNAV_TRACE_NO_MAIN
int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: dvdnav-trace FOLDER ACTION...\n");
        return 2;
    }
    FILE* out = fdopen(dup(1), "w");
    const int null = open("/dev/null", O_WRONLY);
    if (out == NULL || null < 0 || dup2(null, 1) < 0) {
        return 1;
    }
    const int result = dvdnav_trace_run(argc, argv, out);
    fclose(out);
    return result;
}
#endif
