import { createApp } from 'vue'
import 'element-plus/dist/index.css'
import './styles.css'
import App from './App.vue'
import { router } from './router'
import { setUnauthorizedHandler } from './api'
import { signedOut } from './state/session'

// A session that ended on the server (time-out, another sign-in) sends the page to sign-in.
setUnauthorizedHandler(() => {
  signedOut()
  if (router.currentRoute.value.path !== '/login') void router.push('/login')
})

createApp(App).use(router).mount('#app')
