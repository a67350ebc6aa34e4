// Grey-out shader: the texel's luminance (Rec. 601 weights) times the vertex
// colour. Texture and vertex colour are premultiplied, so the grey value is
// taken from the premultiplied colour and stays premultiplied by alpha.
#ifdef GL_ES
precision mediump float;
#endif

varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;

uniform sampler2D u_texture;

void main()
{
    vec4 texel = texture2D(u_texture, v_texCoord);
    float grey = dot(texel.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = vec4(grey, grey, grey, texel.a) * v_fragmentColor;
}
