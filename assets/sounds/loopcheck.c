/* Plays an MP3 as looping music through SDL_mixer and records what the
   mixer really produces (SDL's disk audio driver), to check the loop point. */
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <stdio.h>
#include <sys/stat.h>
int main(int argc, char **argv) {
    if (argc < 3) return 2;
    long want = atol(argv[2]);           /* bytes of output to wait for */
    if (SDL_Init(SDL_INIT_AUDIO) != 0) { fprintf(stderr, "%s\n", SDL_GetError()); return 1; }
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) { fprintf(stderr, "%s\n", Mix_GetError()); return 1; }
    Mix_Music *m = Mix_LoadMUS(argv[1]);
    if (!m) { fprintf(stderr, "%s\n", Mix_GetError()); return 1; }
    Mix_PlayMusic(m, -1);
    struct stat st;
    const char *out = SDL_getenv("SDL_DISKAUDIOFILE");
    for (;;) { SDL_Delay(20); if (stat(out, &st) == 0 && st.st_size >= want) break; }
    Mix_HaltMusic(); Mix_FreeMusic(m); Mix_CloseAudio(); SDL_Quit();
    return 0;
}
